' Gzip last month's log files before they are moved, whatever their size.
' Linux (under Wine): ./dev run examples/compress_old_logs.vbs [folder]
' Windows:            cscript compress_old_logs.vbs [folder]
'
' CompressFile streams each log into app-YYYYMM.log.gz (gzip -t, zcat and
' archive tools read it); memory stays at a few megabytes for a 6 GB log.
' The .gz file is written under a temporary name and appears only when
' complete. Each one is checked by decompressing it again and comparing the
' SHA-256 of both files; only then is the log deleted. Without a folder the
' script makes a few logs in a folder of its own and removes it at the end.
Option Explicit

Const zfGZip = 1, clDefaultCompression = -1

Dim fso, zl, ba, folder, own, period, file, f, i, gz, check, original, packed
Set fso = CreateObject("Scripting.FileSystemObject")
Set zl = CreateObject("Corvane.ZLib")
Set ba = CreateObject("Corvane.ByteArray")

own = WScript.Arguments.Count = 0
If own Then
  folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-logs-" & fso.GetTempName())
  fso.CreateFolder folder
  For Each period In Array("202611", "202612")
    Set f = fso.CreateTextFile(fso.BuildPath(folder, "app-" & period & ".log"), True)
    For i = 1 To 20000
      f.WriteLine period & " INFO request " & i & " GET /api/items/" & (i Mod 89) & " 200"
    Next
    f.Close
  Next
Else
  folder = WScript.Arguments(0)
End If
period = Year(DateAdd("m", -1, Date)) * 100 + Month(DateAdd("m", -1, Date))
If own Then period = "202611"

For Each file In fso.GetFolder(folder).Files
  If LCase(fso.GetExtensionName(file.Name)) = "log" And InStr(file.Name, CStr(period)) > 0 Then
    original = file.Path
    gz = original & ".gz"
    packed = zl.CompressFile(original, gz, zfGZip, clDefaultCompression)
    check = original & ".check"
    zl.UnCompressFile gz, check
    If ba.FileDigest(check, "SHA-256").HexString <> ba.FileDigest(original, "SHA-256").HexString Then
      Err.Raise vbObjectError + 1, "compress_old_logs", gz & " does not give the log back"
    End If
    fso.DeleteFile check
    WScript.Echo fso.GetFileName(original) & ": " & file.Size & " -> " & packed & " bytes"
    fso.DeleteFile original
  End If
Next
If own Then fso.DeleteFolder folder, True

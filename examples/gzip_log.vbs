' Gzip a log file for upload with Corvane.ZLib.
' Linux (under Wine): ./dev run examples/gzip_log.vbs [folder]
' Windows:            cscript gzip_log.vbs [folder]
'
' The script writes a log file (into the folder given, or a folder of its own
' under the temporary folder), gzips it into app.log.gz with CompressAs, the
' form that web servers accept as a body with "Content-Encoding: gzip" and
' that gzip, zcat and archive tools open, and checks the file by reading it
' back with UnCompressAs. A folder of its own is removed at the end; in a
' folder given, app.log and app.log.gz stay.
Option Explicit

Const zfGZip = 1, zfAuto = 3
Const clBestCompression = 9

Dim fso, zl, folder, own, logFile, gzFile, file, i, log, gz, loaded, back

Set fso = CreateObject("Scripting.FileSystemObject")
Set zl = CreateObject("Corvane.ZLib")

own = WScript.Arguments.Count = 0
If own Then
  folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-gzip-" & fso.GetTempName())
  fso.CreateFolder folder
Else
  folder = WScript.Arguments(0)
End If
logFile = fso.BuildPath(folder, "app.log")
gzFile = fso.BuildPath(folder, "app.log.gz")

' 1. A log file, as an application writes it.
Set file = fso.CreateTextFile(logFile, True)
For i = 1 To 5000
  file.WriteLine "2026-12-14 10:" & Right("0" & (i Mod 60), 2) & ":00 INFO request " & i & _
    " GET /api/orders/" & (i Mod 97) & " 200 " & (i Mod 13) & " ms"
Next
file.Close
WScript.Echo "1. Wrote app.log: " & fso.GetFile(logFile).Size & " bytes"

' 2. Its bytes, gzipped at the best level into app.log.gz.
Set log = CreateObject("Corvane.ByteArray")
log.ReadFrom logFile
Set gz = zl.CompressAs(log.ByteArray, zfGZip, clBestCompression)
gz.SaveAs gzFile
WScript.Echo "2. Gzipped it into app.log.gz: " & fso.GetFile(gzFile).Size & " bytes (" & _
  FormatNumber(100 * gz.Length / log.Length, 1) & "%), ready to upload"

' 3. Read the .gz file back (the format is detected) and compare.
Set loaded = CreateObject("Corvane.ByteArray")
loaded.ReadFrom gzFile
Set back = zl.UnCompressAs(loaded.ByteArray, zfAuto)
If back.HexString <> log.HexString Then Err.Raise 5, , "app.log.gz does not give app.log back"
WScript.Echo "3. app.log.gz gives app.log back byte for byte"

If own Then
  fso.DeleteFolder folder
  WScript.Echo "4. Removed " & folder
End If

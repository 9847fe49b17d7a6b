' Check a downloaded file against its published SHA-256, as certutil
' -hashfile or sha256sum -c do.
' Linux (under Wine): ./dev run examples/verify_checksum.vbs [file sha256]
' Windows:            cscript verify_checksum.vbs [file sha256]
'
' FileDigest reads the file in steps: a disc image of many gigabytes takes
' no more memory than a small file. Without arguments the script checks a
' file of one million letters "a" against the SHA-256 that the standard
' publishes for it (FIPS 180-2, appendix B.3).
Option Explicit

Dim fso, folder, file, published, ba, i, got
Set fso = CreateObject("Scripting.FileSystemObject")
Set ba = CreateObject("Corvane.ByteArray")

If WScript.Arguments.Count = 2 Then
  file = WScript.Arguments(0)
  published = WScript.Arguments(1)
Else
  folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-checksum-" & fso.GetTempName())
  fso.CreateFolder folder
  file = fso.BuildPath(folder, "million-a.iso")
  ba.String = String(100000, "a")
  For i = 1 To 10
    ba.AppendTo file
  Next
  published = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"
End If

got = LCase(ba.FileDigest(file, "SHA-256").HexString)
If got <> LCase(Trim(published)) Then
  Err.Raise vbObjectError + 1, "verify_checksum", fso.GetFileName(file) & ": SHA-256 " & got & _
    " differs from the published " & published
End If
WScript.Echo fso.GetFileName(file) & ": OK (SHA-256 " & got & ")"
If Not IsEmpty(folder) Then fso.DeleteFolder folder, True

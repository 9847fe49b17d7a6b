' Put an upload together from the chunks a browser sent, and check it.
' Linux (under Wine): ./dev run examples/assemble_upload.vbs
' Windows:            cscript assemble_upload.vbs
'
' Upload widgets send a large file as numbered chunks (here part1 ... part5,
' each saved by the page that received it) and, at the end, the file's
' SHA-256. AppendTo adds each chunk at the end of the file, created by the
' first; the file is checked with FileDigest, read in steps, before it is
' given its final name. A file that does not check out is deleted.
Option Explicit

Dim fso, folder, chunk, whole, text, i, assembled, final, expected, got
Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-upload-" & fso.GetTempName())
fso.CreateFolder folder

' What the browser sent: five chunks and the SHA-256 of the whole file.
Set chunk = CreateObject("Corvane.ByteArray")
Set whole = CreateObject("Corvane.ByteArray")
whole.CharSet = "utf-8"
chunk.CharSet = "utf-8"
text = ""
For i = 1 To 5
  chunk.String = "chunk " & i & ": " & String(200000, Chr(64 + i)) & vbLf
  chunk.SaveAs fso.BuildPath(folder, "part" & i)
  text = text & chunk.String
Next
whole.String = text
expected = LCase(whole.Digest("SHA-256").HexString)

' ---- Assembly ----
assembled = fso.BuildPath(folder, "upload.partial")
final = fso.BuildPath(folder, "video.mp4")
For i = 1 To 5
  chunk.ReadFrom fso.BuildPath(folder, "part" & i)
  chunk.AppendTo assembled
  fso.DeleteFile fso.BuildPath(folder, "part" & i)
Next
got = LCase(chunk.FileDigest(assembled, "SHA-256").HexString)
If got <> expected Then
  fso.DeleteFile assembled
  Err.Raise vbObjectError + 1, "assemble_upload", "the upload is damaged: SHA-256 " & got
End If
fso.MoveFile assembled, final
' ---- End of the assembly ----

WScript.Echo "Assembled video.mp4: " & fso.GetFile(final).Size & " bytes, SHA-256 " & got
fso.DeleteFolder folder, True

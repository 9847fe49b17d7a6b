' Send a file of any size to a browser in chunks, as an ASP page does.
' Linux (under Wine): ./dev run examples/chunked_download.vbs
' Windows:            cscript chunked_download.vbs
'
' In an ASP page the loop below runs as it is, with ASP's own Response object
' (Response.ContentType, AddHeader, BinaryWrite, Flush, IsClientConnected).
' Run as a script, a stand-in Response writes each chunk to a file, and the
' script checks that the file it received equals the file it sent. Memory
' stays at one chunk, whatever the size of the file: ReadFrom reads Length
' bytes from a position (a Double past 2 GiB), and zero bytes at the end.
Option Explicit

Const ChunkSize = 1048576   ' 1 MiB per BinaryWrite

' What this script needs of ASP's Response object.
Class StandInResponse
  Public ContentType
  Public Target
  Private out_
  Private Sub Class_Initialize()
    Set out_ = CreateObject("Corvane.ByteArray")
  End Sub
  Public Sub AddHeader(name, value)
  End Sub
  Public Sub BinaryWrite(bytes)
    out_.ByteArray = bytes
    out_.AppendTo Target          ' what the browser receives
  End Sub
  Public Sub Flush()
  End Sub
  Public Property Get IsClientConnected()
    IsClientConnected = True
  End Property
End Class

Dim fso, folder, sent, Response, chunk, position, sentBytes, i, data
Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-download-" & fso.GetTempName())
fso.CreateFolder folder
sent = fso.BuildPath(folder, "report.pdf")

' A file to send: 3.5 MiB.
Set data = CreateObject("Corvane.ByteArray")
data.String = String(65536, "x")
For i = 1 To 56
  data.AppendTo sent
Next

Set Response = New StandInResponse
Response.Target = fso.BuildPath(folder, "received.pdf")

' ---- The page ----
Response.ContentType = "application/octet-stream"
Response.AddHeader "Content-Disposition", "attachment; filename=""report.pdf"""
Set chunk = CreateObject("Corvane.ByteArray")
position = 1
sentBytes = 0
Do While Response.IsClientConnected
  chunk.ReadFrom sent, ChunkSize, position
  If chunk.Length = 0 Then Exit Do      ' the end of the file
  Response.BinaryWrite chunk.ByteArray
  Response.Flush
  position = position + chunk.Length
  sentBytes = sentBytes + chunk.Length
Loop
' ---- End of the page ----

WScript.Echo "Sent " & sentBytes & " bytes in " & -Int(-sentBytes / ChunkSize) & " chunks"
If chunk.FileDigest(Response.Target, "SHA-256").HexString <> _
   chunk.FileDigest(sent, "SHA-256").HexString Then
  Err.Raise vbObjectError + 1, "chunked_download", "the received file differs from the file sent"
End If
WScript.Echo "The received file equals the file sent"
fso.DeleteFolder folder, True

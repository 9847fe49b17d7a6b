' ReadFrom with a start position, AppendTo and the digests of a file, as
' scripts use them: a file sent in chunks and put together again.
Const Source = "Corvane.ByteArray"
Dim fso, folder, path, copy, ba, part, pos, chunks, n

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-parts-" & fso.GetBaseName(fso.GetTempName))
fso.CreateFolder folder
path = fso.BuildPath(folder, "digits.txt")
copy = fso.BuildPath(folder, "copy.txt")

Set ba = CreateObject("Corvane.ByteArray")
ba.String = "0123456789"
ba.SaveAs path

' Chunks of 3 bytes from position 1 until a read gives zero bytes.
Set part = CreateObject("Corvane.ByteArray")
pos = 1
chunks = ""
Do
  part.ReadFrom path, 3, pos
  If part.Length = 0 Then Exit Do
  chunks = chunks & part.String & "|"
  part.AppendTo copy
  pos = pos + part.Length
Loop
AssertEqual "012|345|678|9|", chunks, "chunks of three bytes"
AssertEqual 11, pos, "the loop ends past the last byte"
AssertEqual ba.FileDigest(path, "SHA-256").HexString, ba.FileDigest(copy, "SHA-256").HexString, _
  "the appended chunks make the same file"
AssertEqual ba.Digest("sha256").HexString, ba.FileDigest(path, "sha256").HexString, _
  "FileDigest equals Digest of the same bytes"
AssertEqual ba.HMAC("SHA-1", "key").HexString, ba.FileHMAC(path, "SHA-1", "key").HexString, _
  "FileHMAC equals HMAC of the same bytes"

' Positions as a Double and a Currency; past the end, zero bytes.
part.ReadFrom path, 2, CDbl(5)
AssertEqual "45", part.String, "Start as a Double"
part.ReadFrom path, 2, CCur(9)
AssertEqual "89", part.String, "Start as a Currency"
part.ReadFrom path, 2, 5000000000
AssertEqual 0, part.Length, "a start past 4 GiB beyond the end gives zero bytes"
part.ReadFrom path, , 8
AssertEqual "789", part.String, "Length left out: to the end"

On Error Resume Next
part.ReadFrom path, 2, 1.5
AssertError &H80070057, "Start must be a whole number: the 1-based position of the first byte to read.", _
  Source, "a fractional start"
ba.FileDigest fso.BuildPath(folder, "missing.txt"), "MD5"
n = Err.Number
Err.Clear
On Error GoTo 0
AssertEqual &H80070002, n, "FileDigest of a missing file"

fso.DeleteFolder folder, True

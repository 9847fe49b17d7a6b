' ZipArchive from VBScript: a round trip through a file, entries by
' position and name, For Each, and the errors a script meets.
Option Explicit
Dim fso, zip, folder, archive, entry, names, ba, n

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-zipvbs-" & fso.GetTempName())
fso.CreateFolder folder
archive = fso.BuildPath(folder, "test.zip")

Set zip = CreateObject("Corvane.ZipArchive")
zip.Create archive
zip.AddBytes "a.txt", "first"
Set ba = CreateObject("Corvane.ByteArray")
ba.String = String(1000, "x")
zip.AddBytes "dir\b.txt", ba, 9
AssertEqual 2, zip.Count, "entries while writing"
On Error Resume Next
zip.AddBytes "../up.txt", "x"
AssertError &H80070057, "The entry ""../up.txt"" cannot be used in an archive: it leads out of the folder with ""..""." , "Corvane.ZipArchive", "unsafe name refused when adding"
zip.Open archive
AssertError &H80040002, "An archive is already open: call Close first.", "Corvane.ZipArchive", "open while writing"
On Error GoTo 0
zip.Close

zip.Open archive
AssertEqual 2, zip.Count, "entries read"
AssertEqual "dir/b.txt", zip(2).Name, "backslash stored as slash"
AssertEqual 1000, zip("dir/b.txt").Size, "size by name"
AssertTrue zip("dir/b.txt").CompressedSize < 100, "text is compressed"
AssertEqual 8, zip(2).Method, "deflate"
AssertEqual 0, zip(1).Method, "five bytes are stored"
AssertTrue Abs(DateDiff2(zip(1).Modified)) < 2, "time is now"
AssertEqual "first", zip.ReadBytes("a.txt").String, "contents"
names = ""
For Each entry In zip
  names = names & entry.Name & ";"
Next
AssertEqual "a.txt;dir/b.txt;", names, "For Each in order"

On Error Resume Next
Set entry = zip(3)
AssertError &H80040001, "Index out of bounds.", "Corvane.ZipArchive", "position past the end"
Set entry = zip("missing.txt")
AssertError &H80040001, "No entry is named ""missing.txt"".", "Corvane.ZipArchive", "unknown name"
zip.AddBytes "c.txt", "x"
AssertError &H80040002, "No archive is open for writing: call Create first.", "Corvane.ZipArchive", "adding while reading"
On Error GoTo 0

n = zip.ExtractAll(fso.BuildPath(folder, "out"))
AssertEqual 2, n, "files extracted"
AssertEqual "first", fso.OpenTextFile(fso.BuildPath(folder, "out\a.txt")).ReadAll, "extracted file"
On Error Resume Next
n = zip.ExtractAll(fso.BuildPath(folder, "out"))
n = Err.Number
Err.Clear
On Error GoTo 0
AssertEqual &H80040012, n, "existing files kept without Overwrite"
AssertEqual 2, zip.ExtractAll(fso.BuildPath(folder, "out"), True), "Overwrite"
zip.Extract "dir/b.txt", fso.BuildPath(folder, "single.txt")
AssertEqual 1000, fso.GetFile(fso.BuildPath(folder, "single.txt")).Size, "Extract to a file name"
zip.Close
fso.DeleteFolder folder, True

' Seconds between a time and now (Wine's VBScript has no DateDiff).
Function DateDiff2(t)
  DateDiff2 = (CDbl(Now) - CDbl(t)) * 86400
End Function

' SaveAs, ReadFrom and HexString in a temporary folder of the test's own.
Const Source = "Corvane.ByteArray"
Dim fso, folder, path, missing, ba, back, lengths, i, n

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-files-" & fso.GetBaseName(fso.GetTempName))
fso.CreateFolder folder
path = fso.BuildPath(folder, "ten.bin")
missing = fso.BuildPath(folder, "missing.bin")

Set ba = CreateObject("Corvane.ByteArray")
ba.String = "0123456789"
ba.SaveAs path
AssertEqual 10, fso.GetFile(path).Size, "SaveAs writes the bytes alone"

' Whole and partial reads: Length, expected text.
lengths = Array(4, "0123", 1, "0", 10, "0123456789", 11, "0123456789", 0, "0123456789", _
                -1, "0123456789")
For i = 0 To UBound(lengths) Step 2
  Set back = CreateObject("Corvane.ByteArray")
  back.ReadFrom path, lengths(i)
  AssertEqual lengths(i + 1), back.String, "ReadFrom with Length " & lengths(i)
Next
Set back = CreateObject("Corvane.ByteArray")
back.ReadFrom path
AssertEqual "0123456789", back.String, "ReadFrom without Length"

' Bytes go through unchanged, whatever the character set.
ba.CharSet = "utf-8"
ba.String = "caf" & Chr(233)
ba.SaveAs path
back.ReadFrom path
AssertEqual "636166C3A9", back.HexString, "UTF-8 bytes read back"

' An object without data writes nothing; a zero-length array empties the file.
CreateObject("Corvane.ByteArray").SaveAs path
AssertEqual 5, fso.GetFile(path).Size, "no data: the file keeps its bytes"
ba.String = ""
ba.SaveAs path
AssertEqual 0, fso.GetFile(path).Size, "zero bytes: an empty file"
back.ReadFrom path
AssertEqual 0, back.Length, "an empty file: Length"
AssertEqual "", back.HexString, "an empty file: HexString"
AssertEqual "Variant()", TypeName(back.ByteArray), "an empty file: an empty byte array"

' A missing file: a system error, and the object has no data afterwards.
back.String = "old"
On Error Resume Next
back.ReadFrom missing
n = Array(Err.Number, Err.Source, Err.Description)
Err.Clear
On Error GoTo 0
AssertEqual &H80070002, n(0), "ReadFrom of a missing file: number"
AssertEqual Source, n(1), "ReadFrom of a missing file: source"
AssertTrue Len(n(2)) > 0, "ReadFrom of a missing file: the system's text"
AssertEqual Empty, back.ByteArray, "no data after a failed read"
AssertTrue Not fso.FileExists(missing), "the missing file was not created"

' HexString: two upper-case digits per byte.
ba.CodePage = 1252
ba.String = Chr(0) & Chr(31) & Chr(160) & Chr(255)
AssertEqual "001FA0FF", ba.HexString, "HexString of 00 1F A0 FF"
AssertEqual "", CreateObject("Corvane.ByteArray").HexString, "HexString without data"

fso.DeleteFolder folder, True

' The ZLib object as VBScript writers use it: round trips in every output
' form, Convert into a variable, sources that are left alone, and the errors
' that scripts see.
Const Source = "Corvane.ZLib"
Const ctCompressZLib = &H10000, ctUnCompressZLib = &H20000
Const otVariantByteArray = 0, otByteArray = 1, otString = 2, otMultiByteString = 3
Dim zl, text, packed, bytes, back, dest, x, hex, n

Set zl = CreateObject("Corvane.ZLib")
text = "To be, or not to be, that is the question. To be, or not to be." & Chr(233)

' Defaults: a ByteArray object at the default level (header 78 9C).
Set packed = zl.Compress(text)
AssertEqual "IByteArray3", TypeName(packed), "Compress without options gives a ByteArray"
AssertEqual "78 9C", Left(TestKit.Hex(packed.ByteArray), 5), "default level header"
Set back = zl.UnCompress(packed.ByteArray)
AssertEqual text, back.String, "round trip through ByteArray objects"

' The byte-array form, and the text forms back again.
bytes = zl.Compress(text, 9, otVariantByteArray)
AssertEqual 8209, VarType(bytes), "byte-array result"
AssertEqual "78 DA", Left(TestKit.Hex(bytes), 5), "level 9 header"
AssertEqual text, zl.UnCompress(bytes, otString), "round trip to a string"
AssertEqual TestKit.Hex(zl.Compress(text, -1, otVariantByteArray)), TestKit.Hex(packed.ByteArray), _
  "the same stream in both forms"
hex = TestKit.Hex(zl.UnCompress(bytes, otVariantByteArray))
AssertEqual Len(text) * 3 - 1, Len(hex), "one byte per character"
AssertEqual "E9", Right(hex, 2), "e-acute as one ANSI byte"

' The multibyte-string form holds the bytes two to a character.
x = zl.Compress(text, 9, otMultiByteString)
AssertEqual 8, VarType(x), "multibyte string result"
n = (Len(TestKit.Hex(bytes)) + 1) / 3
AssertEqual n \ 2, Len(x), "half as many characters as bytes"

' Convert writes into a variable that already holds a value.
dest = "old value"
zl.Convert text, ctCompressZLib, 1, otVariantByteArray, dest
AssertEqual "78 01", Left(TestKit.Hex(dest), 5), "Convert compresses into dest"
zl.Convert dest, 0, , otString, dest
AssertEqual text, dest, "Convert type 0 decompresses; the same variable as source and dest"
zl.Convert "abc", ctCompressZLib, -1, 7, dest
AssertEqual Empty, dest, "output type 7 leaves Empty"

' Sources other than strings and byte arrays: nothing happens.
dest = 42
zl.Convert 12345, ctCompressZLib, -1, otVariantByteArray, dest
AssertEqual 42, dest, "a number as source leaves dest alone"
AssertEqual Empty, zl.Compress(Null), "Compress of Null"
AssertEqual Empty, zl.UnCompress(packed), "UnCompress of the ByteArray object itself"

' Empty input: compressing works, decompressing fails at once.
Set back = zl.UnCompress(zl.Compress("").ByteArray)
AssertEqual 0, back.Length, "empty round trip"

On Error Resume Next
x = zl.UnCompress(TestKit.Bytes(""))
AssertError &H8003FFFB, "ZLib buffer error.", Source, "empty input"
x = zl.UnCompress(TestKit.Bytes(Left(TestKit.Hex(bytes), 20)))
AssertError &H8003FFFB, "ZLib buffer error.", Source, "stream cut short"
x = zl.UnCompress("no stream at all")
AssertError &H8003FFFD, "ZLib data error.", Source, "string that is no stream"
x = zl.Compress(text, 10)
AssertError &H8007FFFE, "Unknown error.", Source, "level 10"
dest = "kept"
zl.Convert "junk", ctUnCompressZLib, , otString, dest
AssertError &H8003FFFD, "ZLib data error.", Source, "Convert of junk"
On Error GoTo 0
AssertEqual "kept", dest, "a failed Convert leaves dest alone"

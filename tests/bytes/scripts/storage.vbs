' ByteArray storage as VBScript writers use it: the default member, text
' through a code page, whole arrays, resizing and the errors scripts see.
Const Source = "Corvane.ByteArray"
Dim ba, copy, bytes, x

Set ba = CreateObject("Corvane.ByteArray")
AssertEqual 0, ba.Length, "new object: Length"
AssertEqual Empty, ba.ByteArray, "new object: ByteArray"
AssertEqual Empty, ba(1), "new object: byte 1"
AssertEqual "", ba.String, "new object: String"
AssertEqual 0, ba.CodePage, "new object: CodePage"

' Text through the ANSI code page (1252 here) and through UTF-8.
ba.String = "AB"
AssertBytes "41 42", ba.ByteArray, "AB in code page 0"
AssertEqual "AB", ba.String, "AB read back"
ba.CodePage = 65001
ba.String = Chr(233)
AssertBytes "C3 A9", ba.ByteArray, "e-acute in UTF-8"
AssertEqual 2, ba.Length, "e-acute in UTF-8: Length"
AssertEqual Chr(233), ba.String, "e-acute read back from UTF-8"

' The default member reads and writes single bytes, 1-based.
ba.CodePage = 0
ba.String = "ABC"
AssertEqual &H42, ba(2), "byte 2"
AssertEqual "Byte", TypeName(ba(2)), "a single byte is a Byte"
ba(2) = 300
AssertEqual 44, ba(2), "300 keeps its low 8 bits"
ba(3) = "z"
AssertEqual "A,z", ba.String, "a string stores its first character"

On Error Resume Next
x = ba(0)
AssertError &H80040001, "Index out of bounds.", Source, "byte 0"
x = ba(ba.Length + 1)
AssertError &H80040001, "Index out of bounds.", Source, "byte Length + 1"
ba(1) = -1
AssertError &H80040002, "Unknown value type.", Source, "-1 as an Integer"
ba(1) = CLng(-1)
AssertError &H80040003, "Unknown value type.", Source, "-1 as a Long"
ba.ByteArray = CLng(5)
AssertError &H80040003, "Unknown array type.", Source, "a Long as the whole array"
ba.ByteArray = Null
AssertError &H80040001, "Unknown array type.", Source, "Null as the whole array"
On Error GoTo 0
AssertEqual "A,z", ba.String, "failed assignments change nothing"

' Whole arrays: a byte array held in a variable, another object's bytes,
' and an array whose lower bound is 1.
bytes = TestKit.Bytes("00 FF 7F")
ba.ByteArray = bytes
AssertBytes "00 FF 7F", ba.ByteArray, "array from a variable"
AssertEqual 3, ba.Length, "array from a variable: Length"
Set copy = CreateObject("Corvane.ByteArray")
copy.ByteArray = ba.ByteArray
AssertBytes "00 FF 7F", copy.ByteArray, "array from another object"
copy(1) = 1
AssertEqual 0, ba(1), "the copy is independent"
ba.ByteArray = TestKit.Bytes("61 62", 1)
AssertEqual 1, TestKit.LowerBound(ba.ByteArray), "lower bound 1 kept"
AssertEqual 2, TestKit.UpperBound(ba.ByteArray), "lower bound 1: upper bound 2"
AssertEqual &H61, ba(1), "lower bound 1: byte 1 is the first"
ba.ByteArray = "text"
AssertEqual "text", ba.String, "a string as the whole array"

' Resizing keeps the beginning and pads with zeros; 0 leaves no data.
ba.String = "ABC"
ba.SetSize 5
AssertBytes "41 42 43 00 00", ba.ByteArray, "SetSize 5"
ba.Length = 2
AssertBytes "41 42", ba.ByteArray, "Length = 2"
ba.SetSize 0
AssertEqual Empty, ba.ByteArray, "SetSize 0 leaves no data"

' The empty string is a zero-length array, whose text cannot be read: the
' object fails with 0x80070057 and no description, which VBScript shows as its
' own error 5.
ba.String = ""
AssertBytes "", ba.ByteArray, "empty string gives zero bytes"
AssertEqual 0, ba.Length, "empty string: Length"
On Error Resume Next
x = ba.String
AssertError 5, "Invalid procedure call or argument", "Microsoft VBScript runtime error", _
  "reading String of zero bytes"
On Error GoTo 0

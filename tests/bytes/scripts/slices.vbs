' Mid, Left, Right, Find and FindRev on the bytes of "ABCABC".
Const Source = "Corvane.ByteArray"
Dim ba, part, cases, i, utf

Set ba = CreateObject("Corvane.ByteArray")
ba.String = "ABCABC"

' Slices: expression, expected text ("<none>": an object without data).
Function Described(obj)
  If IsEmpty(obj.ByteArray) Then Described = "<none>" Else Described = obj.String
End Function

AssertEqual "BCA", ba.Mid(2, 3).String, "Mid(2, 3)"
AssertEqual "ABC", ba.Mid(4).String, "Mid(4)"
AssertEqual "BC", ba.Mid(5, 100).String, "Mid(5, 100)"
AssertEqual "AB", ba.Mid(0, 2).String, "Mid(0, 2)"
AssertEqual "<none>", Described(ba.Mid(7)), "Mid(7)"
AssertEqual 0, ba.Mid(3, 0).Length, "Mid(3, 0): no bytes"
AssertEqual "Variant()", TypeName(ba.Mid(3, 0).ByteArray), "Mid(3, 0): an empty byte array"
AssertEqual "AB", ba.Left(2).String, "Left(2)"
AssertEqual "ABCABC", ba.Left(-1).String, "Left(-1)"
AssertEqual "ABCABC", ba.Left(100).String, "Left(100)"
AssertEqual "BC", ba.Right(2).String, "Right(2)"
AssertEqual "<none>", Described(ba.Right(0)), "Right(0)"
AssertEqual "<none>", Described(ba.Right(-1)), "Right(-1)"
AssertEqual "ABCABC", ba.Right(100).String, "Right(100)"

' A slice is a new object with the default code page.
ba.CharSet = "utf-8"
Set part = ba.Left(3)
AssertEqual 0, part.CodePage, "a slice's CodePage"
AssertEqual 0, part.CharSet, "a slice's CharSet"
part(1) = "Z"
AssertEqual "ZBC", part.String, "the slice changed"
ba.CodePage = 0
AssertEqual "ABCABC", ba.String, "the source did not change"

' Searches.
AssertEqual 1, ba.Find("ABC"), "Find ABC"
AssertEqual 1, ba.Find("ABC", 1), "Find ABC from 1"
AssertEqual 4, ba.Find("ABC", 2), "Find ABC from 2"
AssertEqual 0, ba.Find("ABC", 5), "Find ABC from 5"
AssertEqual 1, ba.Find("ABC", -3), "Find ABC from -3"
AssertEqual 3, ba.Find("CA"), "Find CA"
AssertEqual 0, ba.Find("abc"), "Find is exact about letter case"
AssertEqual 0, ba.Find(""), "Find of nothing"
AssertEqual 4, ba.FindRev("ABC"), "FindRev ABC"
AssertEqual 4, ba.FindRev("ABC", 1), "FindRev ABC from 1"
AssertEqual 1, ba.FindRev("ABC", 4), "FindRev ABC from 4"
AssertEqual 1, ba.FindRev("ABC", 6), "FindRev ABC from 6"
AssertEqual 0, ba.FindRev("ABC", 7), "FindRev ABC from 7"
AssertEqual 3, ba.Find(ba.Mid(3, 2).ByteArray), "Find the bytes of CA"
AssertEqual 0, CreateObject("Corvane.ByteArray").Find("A"), "Find in an object without data"

On Error Resume Next
i = ba.Find(5)
AssertError &H80040002, "Unknown array type.", Source, "Find of an Integer"
i = ba.Find(CLng(5))
AssertError &H80040003, "Unknown array type.", Source, "Find of a Long"
On Error GoTo 0

' Strings are searched as ANSI bytes, whatever the object's code page.
Set utf = CreateObject("Corvane.ByteArray")
utf.CharSet = "utf-8"
utf.String = Chr(233)
AssertEqual 0, utf.Find(Chr(233)), "e-acute in UTF-8 bytes is not its ANSI byte"

' CharSet and CodePage as script writers use them: names in any case,
' numbers, the value kept as assigned, and the names that are refused.
Const Source = "Corvane.ByteArray"
Dim ba, names, i, refused, variable

Set ba = CreateObject("Corvane.ByteArray")
AssertEqual 0, ba.CharSet, "new object: CharSet"
AssertEqual "Long", TypeName(ba.CharSet), "new object: CharSet is a Long"

' name, code page
names = Array("UTF-8", 65001, "utf-8", 65001, "ISO-8859-2", 28592, "latin2", 28592, _
              "latin5", 1254, "l5", 28595, "iso-8859-9", 28599, "csiso", 28591, "cp500", 775, _
              "x-ansi", 1252, "us", 1252, "euc-kr", 51949, "ks_c_5601-1987", 949, _
              "Windows-1250", 1250, "koi8-r", 20866, "Shift_JIS", 932, "iso-8859-1", 28591, _
              "us-ascii", 20127)
For i = 0 To UBound(names) Step 2
  ba.CharSet = names(i)
  AssertEqual names(i + 1), ba.CodePage, "CharSet " & names(i)
  AssertEqual names(i), ba.CharSet, "CharSet " & names(i) & " kept as written"
Next

ba.CharSet = 1250
AssertEqual 1250, ba.CodePage, "the number 1250"
ba.CharSet = 1251.5
AssertEqual 1252, ba.CodePage, "1251.5 rounds to even"
AssertEqual "Double", TypeName(ba.CharSet), "a Double stays a Double"
ba.CharSet = 1250.5
AssertEqual 1250, ba.CodePage, "1250.5 rounds to even"
ba.CharSet = False
AssertEqual 0, ba.CodePage, "False"
AssertEqual "Boolean", TypeName(ba.CharSet), "a Boolean stays a Boolean"
ba.CharSet = 99999
AssertEqual 99999, ba.CodePage, "99999 is taken as it is"

' A variable is copied, not referred to.
variable = "koi8-r"
ba.CharSet = variable
variable = "changed"
AssertEqual "koi8-r", ba.CharSet, "CharSet keeps its own copy of a variable"
AssertEqual 20866, ba.CodePage, "koi8-r from a variable"

' CodePage does not touch the stored CharSet value.
ba.CharSet = "utf-8"
ba.CodePage = 1250
AssertEqual 1250, ba.CodePage, "CodePage after CharSet"
AssertEqual "utf-8", ba.CharSet, "CharSet after CodePage"
ba.CodePage = -1
AssertEqual -1, ba.CodePage, "CodePage -1 is stored"

' Refused values change nothing.
ba.CharSet = "koi8-r"
refused = Array("1250", "utf8", " utf-8", "", Empty, Null, -1, -2, True)
For i = 0 To UBound(refused)
  On Error Resume Next
  ba.CharSet = refused(i)
  AssertError &H80070057, "Unknown character set.", Source, "refused value " & i
  On Error GoTo 0
  AssertEqual 20866, ba.CodePage, "code page after refused value " & i
  AssertEqual "koi8-r", ba.CharSet, "CharSet after refused value " & i
Next

' Text through a character set.
ba.CharSet = "koi8-r"
ba.HexString  ' no data: no error
ba.String = "AB"
AssertEqual "4142", ba.HexString, "ASCII through koi8-r"
ba.CharSet = "utf-8"
ba.String = Chr(233)
AssertBytes "C3 A9", ba.ByteArray, "e-acute through utf-8"
ba.CharSet = "windows-1252"
AssertEqual "Ã©", ba.String, "the same bytes read as windows-1252"

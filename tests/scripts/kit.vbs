' Assertion kit for VBScript tests. The host runs it before each test
' script (corvhost --kit) and calls KitDone after it; tests/scripts/README.md
' describes the checks. The first failed check ends the test with exit code 1.

Dim KitChecks, KitBusy
KitChecks = 0
KitBusy = False

Sub KitFail(what, message)
  WScript.StdErr.WriteLine "FAIL: " & what & ": " & message
  WScript.Quit 1
End Sub

' Every check starts with KitBegin and ends with KitEnd. A check that raised
' an error half-way was left under the caller's On Error Resume Next; the
' next check, or KitDone, notices and fails the test. So does an error that
' no AssertError or AssertNoError took (Wine's VBScript leaves some errors
' in Err without raising them).
Sub KitBegin()
  If KitBusy Then KitFail "kit", "an earlier check stopped with an error before it finished"
  KitUnchecked
  KitBusy = True
  KitChecks = KitChecks + 1
End Sub

Sub KitEnd()
  KitBusy = False
End Sub

Sub KitUnchecked()
  If Err.Number <> 0 Then
    KitFail "kit", "error 0x" & Hex(Err.Number) & " """ & Err.Description & """ from " & _
      Err.Source & " was raised and not checked"
  End If
End Sub

Sub KitDone()
  If KitBusy Then KitFail "kit", "the last check stopped with an error before it finished"
  KitUnchecked
  If KitChecks = 0 Then KitFail "kit", "the script made no checks"
  WScript.Echo "PASS: " & KitChecks & " checks"
End Sub

' A value as a message shows it: strings quoted, bytes as hex, the type named.
Function KitShow(value)
  If IsObject(value) Then
    If value Is Nothing Then KitShow = "Nothing" Else KitShow = "an object (" & TypeName(value) & ")"
  ElseIf VarType(value) = vbArray + vbByte Then
    KitShow = "bytes [" & TestKit.Hex(value) & "]"
  ElseIf IsArray(value) Then
    KitShow = "an array"
  ElseIf IsEmpty(value) Then
    KitShow = "Empty"
  ElseIf IsNull(value) Then
    KitShow = "Null"
  ElseIf VarType(value) = vbString Then
    KitShow = """" & value & """"
  Else
    KitShow = CStr(value) & " (" & TypeName(value) & ")"
  End If
End Function

' Equal as scripts compare values, but Empty, Null, strings, objects and
' arrays only equal their own kind (so Empty is not 0 or "", and "1" is not 1).
Function KitSame(expected, actual)
  KitSame = False
  If IsObject(expected) Or IsObject(actual) Then
    If IsObject(expected) And IsObject(actual) Then KitSame = expected Is actual
  ElseIf IsArray(expected) Or IsArray(actual) Then
    KitSame = KitShow(expected) = KitShow(actual)
  ElseIf IsEmpty(expected) Or IsEmpty(actual) Then
    KitSame = IsEmpty(expected) And IsEmpty(actual)
  ElseIf IsNull(expected) Or IsNull(actual) Then
    KitSame = IsNull(expected) And IsNull(actual)
  ElseIf (VarType(expected) = vbString) <> (VarType(actual) = vbString) Then
    KitSame = False
  Else
    KitSame = expected = actual
  End If
End Function

Sub AssertEqual(expected, actual, what)
  KitBegin
  If Not KitSame(expected, actual) Then
    KitFail what, "expected " & KitShow(expected) & ", got " & KitShow(actual)
  End If
  KitEnd
End Sub

Sub AssertTrue(condition, what)
  KitBegin
  If Not condition Then KitFail what, "expected True, got " & KitShow(condition)
  KitEnd
End Sub

' value must be a byte array holding the bytes written as hex text ("C3 A9").
Sub AssertBytes(hex, value, what)
  KitBegin
  If VarType(value) <> vbArray + vbByte Then
    KitFail what, "expected bytes [" & hex & "], got " & KitShow(value)
  End If
  Dim expected, actual
  expected = TestKit.Hex(TestKit.Bytes(hex))
  actual = TestKit.Hex(value)
  If actual <> expected Then KitFail what, "expected bytes [" & expected & "], got [" & actual & "]"
  KitEnd
End Sub

' After a statement under On Error Resume Next: that statement raised this
' error. Clears Err.
Sub AssertError(number, description, source, what)
  Dim n, d, s
  n = Err.Number
  d = Err.Description
  s = Err.Source
  Err.Clear
  KitBegin
  If n = 0 Then KitFail what, "expected error 0x" & Hex(number) & ", but no error was raised"
  If n <> number Then
    KitFail what, "expected error 0x" & Hex(number) & ", got 0x" & Hex(n) & " """ & d & """"
  End If
  If d <> description Then KitFail what, "expected description """ & description & """, got """ & d & """"
  If s <> source Then KitFail what, "expected source """ & source & """, got """ & s & """"
  KitEnd
End Sub

' After a statement under On Error Resume Next: that statement raised no error.
Sub AssertNoError(what)
  Dim n, d
  n = Err.Number
  d = Err.Description
  Err.Clear
  KitBegin
  If n <> 0 Then KitFail what, "unexpected error 0x" & Hex(n) & " """ & d & """"
  KitEnd
End Sub

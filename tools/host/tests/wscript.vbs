' The WScript object as VBScript sees it; run with the arguments "one two" and 2.
Dim args, a, seen, t, ba

AssertEqual 2, WScript.Arguments.Count, "Arguments.Count"
AssertEqual 2, WScript.Arguments.Length, "Arguments.Length"
AssertEqual "one two", WScript.Arguments(0), "WScript.Arguments(0)"
AssertEqual "2", WScript.Arguments.Item(1), "Arguments.Item(1)"
Set args = WScript.Arguments
AssertEqual "2", args(1), "the default member of Arguments"
For Each a In args
  seen = seen & "[" & a & "]"
Next
AssertEqual "[one two][2]", seen, "For Each over Arguments"

AssertEqual "wscript.vbs", WScript.ScriptName, "ScriptName"
AssertEqual "Z:\", Left(WScript.ScriptFullName, 3), "ScriptFullName is a full path"
AssertEqual "\tools\host\tests\wscript.vbs", Right(WScript.ScriptFullName, 29), "ScriptFullName"

t = Timer
WScript.Sleep 200
AssertTrue Timer - t >= 0.15, "Sleep 200 waits"

Set ba = WScript.CreateObject("Corvane.ByteArray")
AssertEqual "IByteArray3", TypeName(ba), "CreateObject"
Set ba = WScript.GetObject("", "Corvane.ByteArray")
AssertEqual 0, ba.Length, "GetObject with an empty path makes a new object"

On Error Resume Next
a = WScript.Arguments(2)
AssertError 9, "Subscript out of range", "WScript", "Arguments(2)"
WScript.Sleep -1
AssertError 5, "Invalid procedure call or argument", "WScript", "Sleep -1"
Set ba = WScript.CreateObject("No.Such.Class")
AssertError &H800401F3, "Could not locate automation class named ""No.Such.Class"".", "WScript", _
  "CreateObject of an unknown class"
Set ba = WScript.GetObject(, "Corvane.ByteArray")
AssertError &H800401E3, "Could not get the object ""Corvane.ByteArray"".", "WScript", _
  "GetObject without a path asks for a running object"
On Error GoTo 0

WScript.Echo "echo", 1.5, True, Null, Empty, "end"
WScript.Echo
WScript.StdOut.Write "out:"
WScript.StdOut.WriteLine Chr(233)
WScript.StdErr.WriteLine "to stderr"

' Benchmark rows measured from VBScript, as script writers call the library,
' against what they would use instead. Prints table rows like corvbench.
Option Explicit


Dim fso, folder
Set fso = WScript.CreateObject("Scripting.FileSystemObject")
folder = fso.GetSpecialFolder(2) & "\corvane-bench-vbs"
If Not fso.FolderExists(folder) Then fso.CreateFolder folder

' The median of five timed runs (after one warm-up) of the named Sub.
Function MedianSeconds(name)
  Dim times(4), i, j, t, start
  Execute1 name
  For i = 0 To 4
    start = Timer
    Execute1 name
    times(i) = Timer - start
    If times(i) <= 0 Then times(i) = 0.001
  Next
  For i = 0 To 3
    For j = i + 1 To 4
      If times(j) < times(i) Then t = times(i): times(i) = times(j): times(j) = t
    Next
  Next
  MedianSeconds = times(2)
End Function

' One timed run, for a baseline so slow that its noise does not matter.
Function OnceSeconds(name)
  Dim start
  start = Timer
  Execute1 name
  OnceSeconds = Timer - start
End Function

Sub Execute1(name)
  Select Case name
    Case "log": RunLog
    Case "fsoFinished": RunFsoFinished
    Case "fsoBuilt": RunFsoBuilt
    Case "hex": RunHex
    Case "msxml": RunMsxml
    Case "loopHex": RunLoopHex
  End Select
End Sub

Sub Row(measure, baseline, ratio, target)
  Dim status
  If ratio >= target Then status = "met" Else status = "MISSED"
  WScript.Echo "| " & measure & " | " & baseline & " | " & FormatNumber(ratio, 2) & " | >= " & _
    FormatNumber(target, 2) & " | " & status & " |"
End Sub

Const kLines = 100000
Dim finishedLine

Sub RunLog
  Dim log, i
  Set log = CreateObject("Corvane.LogFile")
  If fso.FileExists(folder & "\corvane.log") Then fso.DeleteFile folder & "\corvane.log"
  log.TemplateFileName = folder & "\corvane.log"
  log.LineBegin = 4 + 8   ' date-time and counter
  For i = 1 To kLines
    log.Log "/default.asp", 200, "Mozilla/5.0"
  Next
  log.Close
End Sub

Sub RunFsoFinished
  Dim ts, i
  Set ts = fso.CreateTextFile(folder & "\fso1.log", True)
  For i = 1 To kLines
    ts.WriteLine finishedLine
  Next
  ts.Close
End Sub

Sub RunFsoBuilt
  Dim ts, i, d
  Set ts = fso.CreateTextFile(folder & "\fso2.log", True)
  For i = 1 To kLines
    d = Now
    ts.WriteLine Year(d) & "-" & Right("0" & Month(d), 2) & "-" & Right("0" & Day(d), 2) & "+" & _
      Right("0" & Hour(d), 2) & ":" & Right("0" & Minute(d), 2) & ":" & Right("0" & Second(d), 2) & _
      " " & i & " /default.asp 200 Mozilla/5.0"
  Next
  ts.Close
End Sub

Dim hexSource, hexBytes
Sub RunHex
  Dim s
  s = hexSource.HexString
End Sub

Sub RunMsxml
  Dim doc, node, s
  Set doc = WScript.CreateObject("Msxml2.DOMDocument")
  Set node = doc.createElement("b")
  node.dataType = "bin.hex"
  node.nodeTypedValue = hexBytes
  s = node.text
End Sub

' Hex text the way a script does without help: Hex() of each byte read
' through the default member, two
' characters at a time, in chunks so that concatenation stays linear.
Sub RunLoopHex
  Dim i, j, chunk, whole, b, n
  n = hexSource.Length - 1
  whole = ""
  For i = 0 To n Step 1024
    chunk = ""
    For j = i To i + 1023
      If j > n Then Exit For
      b = hexSource(j + 1)
      If b < 16 Then chunk = chunk & "0" & Hex(b) Else chunk = chunk & Hex(b)
    Next
    whole = whole & chunk
  Next
End Sub

' The line LogFile writes, taken from its own file, for the first baseline.
RunLog
Dim stream
Set stream = fso.OpenTextFile(folder & "\corvane.log")
Do
  finishedLine = stream.ReadLine
Loop While Left(finishedLine, 1) = "#"
stream.Close

Dim logTime
logTime = MedianSeconds("log")
Row "LogFile.Log from VBScript, 100,000 lines, date-time and counter, 3 values", _
  "FileSystemObject WriteLine of the same finished text (file kept open)", _
  MedianSeconds("fsoFinished") / logTime, 1
Row "the same LogFile.Log", _
  "FileSystemObject WriteLine with date-time prefix and counter built in the script", _
  MedianSeconds("fsoBuilt") / logTime, 5

Set hexSource = CreateObject("Corvane.ByteArray")
hexSource.SetSize 1048576
Dim k
For k = 1 To 1048576 Step 4099
  hexSource(k) = k Mod 251
Next
hexBytes = hexSource.ByteArray
Dim msxmlWorks
On Error Resume Next
RunMsxml
msxmlWorks = (Err.Number = 0)
On Error GoTo 0
If msxmlWorks Then
  Row "HexString from VBScript, 1 MB", "MSXML bin.hex through nodeTypedValue", _
    MedianSeconds("msxml") / MedianSeconds("hex"), 10
Else
  ' Wine's MSXML cannot take a byte array as typed value: the script
  ' writer's remaining way is a loop over the bytes.
  WScript.Echo "| HexString from VBScript, 1 MB | MSXML bin.hex through nodeTypedValue | - | >= 10.00 | not measurable here: this MSXML refuses a byte array as typed value |"
  Row "HexString from VBScript, 1 MB", "a VBScript loop of Hex() over the same bytes, read one by one", _
    OnceSeconds("loopHex") / MedianSeconds("hex"), 10
End If

fso.DeleteFolder folder, True

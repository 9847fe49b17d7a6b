' Benchmark rows measured from VBScript, as script writers call the library,
' against what they would use instead. Prints table rows like corvbench.
Option Explicit


Dim fso, folder
Set fso = WScript.CreateObject("Scripting.FileSystemObject")
folder = fso.GetSpecialFolder(2) & "\corvane-bench-vbs"
If Not fso.FolderExists(folder) Then fso.CreateFolder folder

'' This process, for its processor time (kernel and user).
Dim self
Set self = CreateObject("Corvane.Kernel").CurrentProcess

' Processor seconds this process has used, from a fixed origin: only
' differences count.
Function ProcessorSeconds()
  ProcessorSeconds = (CDbl(self.KernelTime) + CDbl(self.UserTime)) * 86400
End Function

' Wall and processor seconds the named Sub takes (Timer counts from
' midnight), added to wall and processor.
Dim lastWall
Sub Time1(name, processor)
  Dim start, used
  used = ProcessorSeconds()
  start = Timer
  Execute1 name
  lastWall = Timer - start
  processor = processor + ProcessorSeconds() - used
  If lastWall < 0 Then lastWall = lastWall + 86400
  If lastWall <= 0 Then lastWall = 0.001
End Sub

' Times the baseline and the product in nine pairs after one warm-up of
' each, each pair in the other order than the one before, and prints the
' row with the median wall ratio (baseline time / product time), the lowest
' and highest, and the ratio of the sides' processor times over all pairs.
' productCalls: how many calls one run of the product makes for the
' baseline's one, when a single call is too short for the clock.
Sub CompareRow(measure, baseline, productName, productCalls, baselineName, target)
  ' A fixed size: Wine's VBScript fails on ReDim of a local array.
  Dim ratios(8), last, i, j, t, b, p, bp, pp
  last = UBound(ratios)
  Execute1 productName
  Execute1 baselineName
  bp = 0: pp = 0
  For i = 0 To last
    If i Mod 2 = 0 Then
      Time1 baselineName, bp: b = lastWall
      Time1 productName, pp: p = lastWall
    Else
      Time1 productName, pp: p = lastWall
      Time1 baselineName, bp: b = lastWall
    End If
    ratios(i) = b * productCalls / p
  Next
  For i = 0 To last - 1
    For j = i + 1 To last
      If ratios(j) < ratios(i) Then t = ratios(i): ratios(i) = ratios(j): ratios(j) = t
    Next
  Next
  If pp > 0 Then pp = bp * productCalls / pp
  Row measure, baseline, ratios(last \ 2), ratios(0), ratios(last), pp, target
End Sub

Sub Execute1(name)
  Select Case name
    Case "log": RunLog
    Case "fsoFinished": RunFsoFinished
    Case "fsoBuilt": RunFsoBuilt
    Case "hex": RunHex
    Case "msxml": RunMsxml
    Case "loopHex": RunLoopHex
    Case "declaredCase": RunDeclaredCase
    Case "lowerCase": RunLowerCase
  End Select
End Sub

Sub Row(measure, baseline, ratio, low, high, processor, target)
  Dim status
  ' The processor-time ratio decides: it does not move with the machine's
  ' load, which the wall ratio does.
  If processor < target Then
    status = "MISSED"
  ElseIf ratio >= target Then
    status = "met"
  Else
    status = "met (wall below)"
  End If
  WScript.Echo "| " & measure & " | " & baseline & " | " & FormatNumber(ratio, 2) & " | " & _
    FormatNumber(low, 2) & " | " & FormatNumber(high, 2) & " | " & FormatNumber(processor, 2) & _
    " | 9 | >= " & FormatNumber(target, 2) & " | " & status & " |"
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

' The same calls written in the declared case and in lower case: VBScript
' asks the object for the name's dispid at every call.
Const kCalls = 200000
Dim named
Sub RunDeclaredCase
  Dim i, n
  For i = 1 To kCalls
    n = named.Length
    named.CodePage = 65001
  Next
End Sub
Sub RunLowerCase
  Dim i, n
  For i = 1 To kCalls
    n = named.length
    named.codepage = 65001
  Next
End Sub

Dim hexSource, hexBytes, hexCalls
Sub RunHex
  Dim s, i
  For i = 1 To hexCalls
    s = hexSource.HexString
  Next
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

' The machine's load as the Linux kernel under Wine reports it.
Function LoadAverage()
  LoadAverage = "not available"
  If Not fso.FileExists("Z:\proc\loadavg") Then Exit Function
  Dim stream, fields
  Set stream = fso.OpenTextFile("Z:\proc\loadavg")
  fields = Split(stream.ReadLine, " ")
  stream.Close
  LoadAverage = fields(0) & " " & fields(1) & " " & fields(2)
End Function

Dim loadBefore
loadBefore = LoadAverage()
WScript.Echo "| Measure | Baseline in the same run | Wall | Min | Max | Processor | Pairs | Target | |"
WScript.Echo "|---|---|---|---|---|---|---|---|---|"
Set named = CreateObject("Corvane.ByteArray")
named.String = "some text"
CompareRow "ByteArray.length and .codepage from VBScript, names in lower case, 200,000 times", _
  "the same calls with the names as declared (.Length, .CodePage)", _
  "lowerCase", 1, "declaredCase", 1 / 1.05
CompareRow "LogFile.Log from VBScript, 100,000 lines, date-time and counter, 3 values", _
  "FileSystemObject WriteLine of the same finished text (file kept open)", _
  "log", 1, "fsoFinished", 1
CompareRow "the same LogFile.Log", _
  "FileSystemObject WriteLine with date-time prefix and counter built in the script", _
  "log", 1, "fsoBuilt", 5

' The data to encode; a call on it is timed over hexCalls calls a run.
Sub HexData(size, calls)
  Dim k
  Set hexSource = CreateObject("Corvane.ByteArray")
  hexSource.SetSize size
  For k = 1 To size Step 4099
    hexSource(k) = k Mod 251
  Next
  hexBytes = hexSource.ByteArray
  hexCalls = calls
End Sub

HexData 1048576, 4
Dim msxmlWorks
On Error Resume Next
RunMsxml
msxmlWorks = (Err.Number = 0)
On Error GoTo 0
If msxmlWorks Then
  CompareRow "HexString from VBScript, 1 MB", "MSXML bin.hex through nodeTypedValue", _
    "hex", hexCalls, "msxml", 10
Else
  ' Wine's MSXML cannot take a byte array as typed value: the script
  ' writer's remaining way is a loop over the bytes, on less data: a loop
  ' over 1 MB takes half a minute.
  WScript.Echo "| HexString from VBScript, 1 MB | MSXML bin.hex through nodeTypedValue | - | - | - | - | - | >= 10.00 | not measurable here: this MSXML refuses a byte array as typed value |"
  HexData 131072, 32
  CompareRow "HexString from VBScript, 128 KB", _
    "a VBScript loop of Hex() over the same bytes, read one by one", "hex", hexCalls, "loopHex", 10
End If

WScript.Echo "Load average (1, 5, 15 min): " & loadBefore & " at the start, " & LoadAverage() & _
  " at the end; ratio: baseline time / Corvane time; wall: median of 9 pairs, each in the " & _
  "other order than the one before, with the lowest and highest; processor: the sides' " & _
  "processor times over all pairs"
fso.DeleteFolder folder, True

' Kernel.Run from VBScript: both outputs and the exit code, input, the
' output limit, a time-out that ends the program and what it started, and
' failures.
Option Explicit

Dim k, r, n

Set k = CreateObject("Corvane.Kernel")

' A non-zero exit code is a result, and each output keeps to its stream.
Set r = k.Run("cmd.exe /c echo out& echo err>&2& exit 5")
AssertEqual 5, r.ExitCode, "exit code"
AssertEqual "out" & vbCrLf, r.Output, "standard output"
AssertEqual "err" & vbCrLf, r.ErrorOutput, "standard error"
AssertEqual r.Output, CStr(r), "Output is the default member"
AssertEqual False, r.TimedOut, "ended by itself"
AssertEqual False, r.Truncated, "nothing cut"
AssertTrue r.Elapsed >= 0, "elapsed milliseconds"
AssertEqual "6F 75 74 0D 0A", TestKit.Hex(r.OutputBytes.ByteArray), "output bytes"
AssertEqual "out" & vbCrLf, r.OutputBytes.String, "the bytes read back as text"

' The input reaches the program, which sees its end.
Set r = k.Run("cmd.exe /c more& exit 6", "pear" & vbCrLf & "fig" & vbCrLf)
AssertEqual "pear" & vbCrLf & "fig" & vbCrLf, r.Output, "more copied the input"
AssertEqual 6, r.ExitCode, "and cmd ended after it"

' The environment and the folder, in the forms CreateProcess takes.
Set r = k.Run("cmd.exe /c echo %CORVANE_RUN%", , , "CORVANE_RUN=from the block")
AssertEqual "from the block" & vbCrLf, r.Output, "environment block"
Set r = k.Run("cmd.exe /c cd", , "C:\windows")
AssertEqual "c:\windows", LCase(Trim(Replace(r.Output, vbCrLf, ""))), "working folder"

' The limit: 4 bytes of each stream are kept, the program still runs to its end.
Set r = k.Run("cmd.exe /c echo 0123456789& exit 2", , , , , , 4)
AssertEqual "0123", r.Output, "output cut at 4 bytes"
AssertEqual True, r.Truncated, "Truncated"
AssertEqual 2, r.ExitCode, "the program ended by itself"

' The time-out ends cmd and the ping it started, which would run for a
' minute. (That the output written before the time-out is kept is tested
' through the interface, with a time-out long enough for a loaded machine.)
Set r = k.Run("cmd.exe /c ping -n 60 127.0.0.1 >nul", , , , 1500)
AssertEqual True, r.TimedOut, "timed out"
AssertEqual -1, r.ExitCode, "exit code after the time-out"

' Failures are the system's errors, described.
On Error Resume Next
Set r = k.Run("corvane-no-such-program.exe")
n = Array(Err.Number, Err.Source, Err.Description)
Err.Clear
On Error GoTo 0
AssertEqual &H80070002, n(0), "missing program: number"
AssertEqual "Corvane.Kernel", n(1), "missing program: source"
AssertTrue Len(n(2)) > 0, "missing program: the system's text"

On Error Resume Next
Set r = k.Run("cmd.exe /c exit 0", , "C:\corvane\no\such\folder")
n = Err.Number
Err.Clear
On Error GoTo 0
AssertEqual &H8007010B, n, "missing folder"

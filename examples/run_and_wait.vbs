' Run a program and wait for it with a time-out.
' Linux (under Wine): ./dev run examples/run_and_wait.vbs
' Windows:            cscript run_and_wait.vbs
Option Explicit

Const toInfinite = -1
Const pcfCREATE_SUSPENDED = 4
Const WaitTimedOut = &H80040001

Dim k, p, command, started, finished

Set k = CreateObject("Corvane.Kernel")
command = "cmd.exe /c exit 3"

' 1. Start the program. CreateProcess returns a Process object at once.
started = k.hrTimeCounter(1000)
Set p = k.CreateProcess(, command)
WScript.Echo "1. Started """ & command & """: process id " & p.ID & ", handle " & p.Handle

' 2. Wait at most 10 seconds for it to end.
If WaitFor(p, 10000) Then
  finished = k.hrTimeCounter(1000)
  WScript.Echo "2. It ended after " & FormatNumber(finished - started, 1) & " ms with exit code " & _
    p.ExitCode
Else
  WScript.Echo "2. Still running after 10 s: ending it"
  p.Terminate 1
  k.WaitForSingleObject p.Handle, toInfinite
End If
' No object closes handles: the script does.
k.CloseHandle p.PrimaryThread.Handle
k.CloseHandle p.Handle

' 3. A program that does not end in time: started suspended, it cannot run,
'    so a wait of 200 ms times out. The process keeps existing until ended.
Set p = k.CreateProcess(, command, False, pcfCREATE_SUSPENDED)
If WaitFor(p, 200) Then
  WScript.Echo "3. Unexpected: the suspended process ended"
Else
  WScript.Echo "3. The wait of 200 ms timed out; exit code still " & p.ExitCode & " (still active)"
  p.Terminate 9
  k.WaitForSingleObject p.Handle, toInfinite
  WScript.Echo "   Ended it with Terminate 9: exit code " & p.ExitCode
End If
k.CloseHandle p.PrimaryThread.Handle
k.CloseHandle p.Handle

' 4. Start and wait in one call: with a TimeOut, CreateProcess waits itself,
'    closes the handles and returns Nothing.
Set p = k.CreateProcess(, command, False, 0, , , 10000)
If p Is Nothing Then
  WScript.Echo "4. CreateProcess with TimeOut 10000 returned Nothing after the program ended"
End If

' True when the process ended within ms milliseconds, False on a time-out.
Function WaitFor(process, ms)
  On Error Resume Next
  k.WaitForSingleObject process.Handle, ms
  Select Case Err.Number
    Case 0
      WaitFor = True
    Case WaitTimedOut
      WaitFor = False
    Case Else
      Dim number, description
      number = Err.Number
      description = Err.Description
      On Error GoTo 0
      Err.Raise number, "run_and_wait", description
  End Select
End Function

' Kernel, Process and Thread from VBScript: start a child, wait for it, read
' its exit code; start one suspended and resume it; times and priorities.
Option Explicit

Dim k, p, t, q, created, nowUtc

Set k = CreateObject("Corvane.Kernel")

' A child that exits with 3, waited for without limit.
Set p = k.CreateProcess(, "cmd.exe /c exit 3")
AssertTrue p.ID <> k.CurrentProcess.ID, "the child is another process"
k.WaitForSingleObject p.Handle, -1
AssertEqual 3, p.ExitCode, "exit code of cmd /c exit 3"
AssertEqual 3, p.PrimaryThread.ExitCode, "exit code of its thread"
k.CloseHandle p.PrimaryThread.Handle
k.CloseHandle p.Handle

' With a time-out the call waits itself and gives Nothing.
Set q = k.CreateProcess(, "cmd.exe /c exit 0", False, 0, , , 30000)
AssertTrue q Is Nothing, "CreateProcess with TimeOut returns Nothing"

'' The flag of the extended startup record (&H80000) is refused before the
' system is called: the bare invalid-parameter error, and no process.
Set q = Nothing
On Error Resume Next
Set q = k.CreateProcess(, "cmd.exe /c exit 0", False, &H80000)
AssertError 5, "Invalid procedure call or argument", "Microsoft VBScript runtime error", _
  "CreationFlags with &H80000"
Set q = k.CreateProcess(, "cmd.exe /c exit 0", False, -1)
AssertError 5, "Invalid procedure call or argument", "Microsoft VBScript runtime error", _
  "CreationFlags -1"
On Error GoTo 0
AssertTrue q Is Nothing, "no process for a refused call"

' Suspended (pcfCREATE_SUSPENDED = 4): it does not run until resumed.
Set p = k.CreateProcess(, "cmd.exe /c exit 7", False, 4)
Set t = p.PrimaryThread
On Error Resume Next
k.WaitForSingleObject p.Handle, 0
AssertError &H80040001, "The time-out interval elapsed, and the object's state is nonsignaled.", _
  "Corvane.Kernel", "a suspended child has not ended"
On Error GoTo 0
AssertEqual 259, p.ExitCode, "still active"
AssertEqual 32, p.PriorityClass, "pcNormal"
p.PriorityClass = 64
AssertEqual 64, p.PriorityClass, "pcIdle after setting it"
AssertEqual 1, t.ResumeThread, "first ResumeThread"
AssertEqual 0, t.ResumeThread, "second ResumeThread"
k.WaitForSingleObject p.Handle, 30000
AssertEqual 7, p.ExitCode, "exit code after resuming"
k.CloseHandle t.Handle
k.CloseHandle p.Handle

' A closed handle: the bare system error; the id stays readable.
On Error Resume Next
Dim c
c = p.PriorityClass
AssertError &H80070006, "", "", "PriorityClass after CloseHandle: no description"
On Error GoTo 0
AssertTrue p.ID > 0, "ID after CloseHandle"

' The calling process and thread: pseudo-handles, times and priorities.
Set p = k.CurrentProcess
Set t = k.CurrentThread
AssertEqual -1, p.Handle, "current-process pseudo-handle"
AssertEqual -2, t.Handle, "current-thread pseudo-handle"
AssertEqual p.ID, t.Process.ID, "CurrentThread.Process.ID"
AssertEqual t.ID, p.PrimaryThread.ID, "PrimaryThread of CurrentProcess"
created = p.CreationTime
nowUtc = Now + 1 ' any time zone: the UTC start lies within a day of local time
AssertTrue created > Now - 2 And created < nowUtc, "CreationTime is recent"
AssertEqual 0, p.ExitTime, "ExitTime of a running process"
AssertTrue p.KernelTime >= 0 And p.UserTime >= 0, "KernelTime and UserTime are durations"
AssertTrue t.CreationTime > 40000, "thread CreationTime is a point in time"
AssertEqual 0, t.Priority, "tpNormal"
t.Priority = 2
AssertEqual 2, t.Priority, "tpHighest after setting it"
t.Priority = 0
AssertEqual 259, t.ExitCode, "running thread"

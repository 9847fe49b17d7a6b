' Run commands with a time-out, capture both outputs and log them.
' Linux (under Wine): ./dev run examples/run_with_timeout.vbs
' Windows:            cscript run_with_timeout.vbs
Option Explicit

Dim fso, k, log, folder, fileName, stream, commands, command, r

Set fso = CreateObject("Scripting.FileSystemObject")
Set k = CreateObject("Corvane.Kernel")
folder = fso.GetSpecialFolder(2) & "\corvane-run-" & fso.GetBaseName(fso.GetTempName())

' One log line per command: what ran, how it ended and what it wrote.
Set log = CreateObject("Corvane.LogFile")
log.TemplateFileName = folder & "\commands.log"
log.LineBegin = 4                 ' blDateTime
log.Encode = 0                    ' leNone: values as they are
log.FieldSeparator = " | "
log.FieldsHeaders = "command exit-code timed-out ms output errors"

commands = Array( _
  "cmd.exe /c echo hello & echo something went wrong 1>&2 & exit 3", _
  "cmd.exe /c echo started & ping -n 60 127.0.0.1 >nul")

For Each command In commands
  ' Up to 2 seconds; a command that takes longer is ended together with
  ' every program it started (here: ping).
  Set r = k.Run(command, , , , 2000)
  WScript.Echo "Ran: " & command
  WScript.Echo "  exit code " & r.ExitCode & ", timed out: " & r.TimedOut & _
    ", " & FormatNumber(r.Elapsed, 0) & " ms"
  WScript.Echo "  output: " & OneLine(r.Output)
  WScript.Echo "  errors: " & OneLine(r.ErrorOutput)
  log.Log command, r.ExitCode, r.TimedOut, Round(r.Elapsed), OneLine(r.Output), OneLine(r.ErrorOutput)
Next

'' Input for the program: its standard input gets this text, then its end.
' (more copies its input to its output.)
Set r = k.Run("cmd.exe /c more", "pear" & vbCrLf & "apple" & vbCrLf & "fig" & vbCrLf)
WScript.Echo "more read pear, apple, fig and wrote: " & OneLine(r.Output)
log.Log "more", r.ExitCode, r.TimedOut, Round(r.Elapsed), OneLine(r.Output), OneLine(r.ErrorOutput)

fileName = log.FileName
log.Close
WScript.Echo
WScript.Echo "The log " & fileName & " reads:"
Set stream = fso.OpenTextFile(fileName, 1)
Do Until stream.AtEndOfStream
  WScript.Echo "  " & stream.ReadLine
Loop
stream.Close
fso.DeleteFolder folder

' Output as one log field: its lines joined by blanks.
Function OneLine(text)
  OneLine = Trim(Replace(Replace(text, vbCrLf, " "), vbLf, " "))
End Function

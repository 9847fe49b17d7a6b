' Corvane request log: an ASP-style request log in daily files.
' Linux (under Wine): ./dev run examples/request_log.vbs
' Windows: cscript request_log.vbs
Option Explicit

Dim fso, folder, log, requests, r, fileName, stream

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.GetSpecialFolder(2) & "\corvane-requests-" & fso.GetBaseName(fso.GetTempName())
fso.CreateFolder folder
WScript.Echo "Created the folder " & folder

' One object for the whole application. The template holds the date, so each
' day gets its own file; W3SVC1 does not exist yet and is made on the first line.
Set log = CreateObject("Corvane.LogFile")
log.TemplateFileName = folder & "\W3SVC1\ex%y%m%d.log"
log.LineBegin = 1 + 2 + 8            ' blDate + blTime + blCounter
log.FieldsHeaders = "c-ip cs-method cs-uri-stem cs-uri-query sc-status time-taken"

' What an ASP page would take from Request and Response.
requests = Array( _
  Array("192.0.2.10", "GET", "/default.asp", "", 200, 15), _
  Array("192.0.2.11", "GET", "/search.asp", "q=caf" & Chr(233) & " au lait&page=2", 200, 48), _
  Array("198.51.100.7", "POST", "/login.asp", Null, 302, 7), _
  Array("192.0.2.10", "GET", "/missing page.asp", "", 404, 2))

For Each r In requests
  log.Log r(0), r(1), r(2), r(3), r(4), r(5)
Next
log.LogLine "# one free-form line: 100% done"
WScript.Echo "Logged " & log.LogCounter & " lines to " & log.FileName

' Close before reading: a text stream opened for reading does not share the
' file with the writer.
fileName = log.FileName
log.Close
WScript.Echo "The file now reads:"
WScript.Echo
Set stream = fso.OpenTextFile(fileName, 1)
Do Until stream.AtEndOfStream
  WScript.Echo "  " & stream.ReadLine
Loop
stream.Close
WScript.Echo
WScript.Echo "Spaces became +, % and + became %25 and %2B, an empty value became -, Null became -N."
WScript.Echo "Lines written tomorrow go to a new file with its own header; the log is left in " & folder

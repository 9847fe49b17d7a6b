' LogFile as VBScript writers use it: the documented example lines and
' header byte for byte, values of each kind, counters, folders and errors.
Option Explicit
Const Source = "Corvane.LogFile"
Dim fso, folder, log, text, stampBefore, stampAfter, lines

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.GetSpecialFolder(2) & "\" & fso.GetTempName()

' The default DateTimeFormat, as VBScript would build it.
Function Stamp(d)
  Stamp = Year(d) & "-" & Right("0" & Month(d), 2) & "-" & Right("0" & Day(d), 2) & "+" & _
    Right("0" & Hour(d), 2) & ":" & Right("0" & Minute(d), 2) & ":" & Right("0" & Second(d), 2)
End Function

' The log's file, read after the log closes it (a text stream opened for
' reading does not share the file with a writer).
Function ReadLog()
  Dim path
  path = log.FileName
  log.Close
  ReadLog = ReadAll(path)
End Function

Function ReadAll(path)
  Dim stream
  Set stream = fso.OpenTextFile(path, 1)
  ReadAll = stream.ReadAll
  stream.Close
End Function

' The date-time text at the start of s, checked to lie within the time the
' call took; the check passes it on so that the rest compares byte for byte.
Function TimeAt(s, what)
  TimeAt = Mid(s, 1, 19)
  AssertTrue TimeAt >= stampBefore And TimeAt <= stampAfter, what & ": date-time " & TimeAt
End Function

' A new object and its defaults.
Set log = CreateObject("Corvane.LogFile")
AssertEqual False, log.IsOpen, "new: IsOpen"
AssertEqual "", log.FileName, "new: FileName"
AssertEqual 4, log.LineBegin, "new: LineBegin"
AssertEqual 1, log.Encode, "new: Encode"
AssertEqual True, log.LocalDateTime, "new: LocalDateTime"
AssertEqual " ", log.FieldSeparator, "new: FieldSeparator"
AssertEqual Chr(7), log.ArraySeparator, "new: ArraySeparator"
AssertEqual "%Y-%m-%d+%H:%M:%S", log.DateTimeFormat, "new: DateTimeFormat"
AssertEqual 0, log.LogCounter, "new: LogCounter"

On Error Resume Next
log.Log "x"
AssertError &H80040001, "Template for filename must be specified. (property TemplateFileName)", _
  Source, "Log without a template"
log.TemplateFileName = ""
log.Open
AssertError &H80040001, "Could not convert Template to FileName", Source, "empty template"
On Error GoTo 0

' The example: missing folders are made, the new file starts with the
' header, one line per call.
log.TemplateFileName = folder & "\logs\a\ex%y%m%d.log"
stampBefore = Stamp(Now)
log.Log "GET", "/a b.asp", 50, ""
log.LogLine "a+b 100%"
stampAfter = Stamp(Now)
AssertTrue fso.FolderExists(folder & "\logs\a"), "folders made"
AssertEqual folder & "\logs\a\ex" & Right(Year(Now), 2) & Right("0" & Month(Now), 2) & _
  Right("0" & Day(Now), 2) & ".log", log.FileName, "FileName"
text = ReadLog()
lines = Split(text, vbCrLf)
AssertEqual "#Software: Omnira Corvane log file" & vbCrLf & "#Version: 1.0" & vbCrLf & _
  "#Date: " & TimeAt(Mid(lines(2), 8), "header") & vbCrLf & "#Fields: datetime" & vbCrLf & _
  TimeAt(lines(4), "line 1") & " GET /a+b.asp 50 -" & vbCrLf & _
  TimeAt(lines(5), "line 2") & " a%2Bb+100%25" & vbCrLf, text, "header and example lines"

' Values of each kind, without line-begin fields.
log.LineBegin = 0
AssertEqual False, log.IsOpen, "closed"
log.TemplateFileName = folder & "\values.log"
log.FileBegin = ""
Dim nothingObject
Set nothingObject = Nothing
log.Log "", Empty, Null, nothingObject, 1.5, True
log.Log Array(1, "two", Null), Array(), Array(Array(2, 3), 4)
log.Log DateSerial(1999, 12, 31) + TimeSerial(23, 59, 58), "a b"
log.Encode = 0
log.Log "a b", "100%"
log.LogLine "tab" & vbTab & "end"
log.Log
log.LineBegin = 8
log.LogCounter = -5
log.LogLine "counted"
log.LogCounter = 41
log.LogLine "counted"
' (The platform's conversion without flags writes a Boolean as -1 or 0.)
AssertEqual "- -E -N -O 1.5 -1" & vbCrLf & _
  "[1" & Chr(7) & "two" & Chr(7) & "-N] [] [[2" & Chr(7) & "3]" & Chr(7) & "4]" & vbCrLf & _
  "1999-12-31+23:59:58 a+b" & vbCrLf & _
  "a b 100%" & vbCrLf & "tab" & vbTab & "end" & vbCrLf & vbCrLf & _
  "4294967292 counted" & vbCrLf & "42 counted" & vbCrLf, ReadLog(), "values"

' Header variants: field names, extra fields, the date format.
log.TemplateFileName = folder & "\fields.log"
log.FileBegin = "#Fields:%s%s" & vbCrLf
log.DateTimeFormat = "|"
log.LineBegin = 4 + 8
log.FieldsHeaders = "c-ip cs-uri"
log.Open
AssertEqual "#Fields:| datetime counter c-ip cs-uri" & vbCrLf, ReadLog(), "field list"

' Reopening an existing file appends without a header.
log.FileBegin = "#new" & vbCrLf
log.DateTimeFormat = "%Y"
log.LineBegin = 0
log.LogLine "more"
AssertEqual "#Fields:| datetime counter c-ip cs-uri" & vbCrLf & "more" & vbCrLf, _
  ReadLog(), "appended"

' A line that passes a limit fails whole: arrays nested more than 64 deep.
Dim deep, level
deep = 1
For level = 1 To 70
  deep = Array(deep)
Next
log.TemplateFileName = folder & "\limits.log"
log.FileBegin = ""
On Error Resume Next
log.Log "before", deep
AssertError &H80040002, "Arrays nested more than 64 deep cannot be logged; the line was not written.", _
  Source, "nesting limit"
On Error GoTo 0
log.Log "after"
AssertEqual "after" & vbCrLf, ReadLog(), "nothing of the refused line"

Set log = Nothing
fso.DeleteFolder folder, True

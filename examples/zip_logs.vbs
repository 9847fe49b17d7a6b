' Collect last week's log files into a dated archive with Corvane.ZipArchive.
' Linux (under Wine): ./dev run examples/zip_logs.vbs [logfolder]
' Windows:            cscript zip_logs.vbs [logfolder]
'
' Every *.log file in the folder (and its subfolders) changed in the last
' seven days goes into logs-YYYY-MM-DD.zip in that folder, under its path
' relative to the folder; older logs are left out. Without a folder the
' script makes a folder of its own with a few logs of different ages (and
' removes it at the end). The archive is checked by reading it back.
Option Explicit

Dim fso, zip, folder, own, archive, cutoff, added, entry, i
Set fso = CreateObject("Scripting.FileSystemObject")
Set zip = CreateObject("Corvane.ZipArchive")

own = WScript.Arguments.Count = 0
If own Then
  folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-logs-" & fso.GetTempName())
  fso.CreateFolder folder
  fso.CreateFolder fso.BuildPath(folder, "web")
  For i = 1 To 3
    fso.CreateTextFile(fso.BuildPath(folder, "app" & i & ".log"), True).WriteLine "log line " & i
  Next
  fso.CreateTextFile(fso.BuildPath(folder, "web\access.log"), True).WriteLine "GET / 200"
  fso.CreateTextFile(fso.BuildPath(folder, "notes.txt"), True).WriteLine "not a log"
Else
  folder = WScript.Arguments(0)
End If

' A dated name: logs-2026-12-15.zip.
archive = fso.BuildPath(folder, "logs-" & Year(Date) & "-" & Right("0" & Month(Date), 2) & _
                                "-" & Right("0" & Day(Date), 2) & ".zip")
cutoff = DateAdd("d", -7, Now)

zip.Create archive
added = AddRecent(fso.GetFolder(folder), "")
zip.Close
WScript.Echo "Packed " & added & " log file(s) of the last 7 days into " & fso.GetFileName(archive)

' Check: every entry reads back with its size.
zip.Open archive
For Each entry In zip
  If zip.ReadBytes(entry.Name).Length <> entry.Size Then Err.Raise 5, , entry.Name & " reads back wrong"
  WScript.Echo "  " & entry.Name & "  " & entry.Size & " bytes, " & entry.Modified
Next
zip.Close

If own Then fso.DeleteFolder folder, True

' Adds the recent *.log files of folder (and its subfolders) under prefix.
Function AddRecent(dir, prefix)
  Dim file, subFolder, count
  count = 0
  For Each file In dir.Files
    If LCase(fso.GetExtensionName(file.Name)) = "log" And file.DateLastModified >= cutoff Then
      zip.AddFile file.Path, prefix & file.Name
      count = count + 1
    End If
  Next
  For Each subFolder In dir.SubFolders
    count = count + AddRecent(subFolder, prefix & subFolder.Name & "/")
  Next
  AddRecent = count
End Function

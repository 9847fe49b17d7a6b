' Corvane example: keep a program's settings in an INI file.
' Linux (under Wine): ./dev run examples/settings_ini.vbs
' Windows:            cscript settings_ini.vbs
'
' Creates a folder in the temporary folder, writes a few settings into
' settings.ini there, reads them back (with defaults for what is missing),
' changes one, shows the file and removes the folder again.
Option Explicit

Dim fso, folder, file, ini, runs, stream

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-settings-example")
If Not fso.FolderExists(folder) Then fso.CreateFolder folder
file = fso.BuildPath(folder, "settings.ini")
WScript.Echo "Settings file: " & file

Set ini = CreateObject("Corvane.INIFile")

' 1. Write strings and integers. Sections and keys are created as needed.
ini.WriteProfileString "Window", "Title", "Report viewer", file
ini.WriteProfileInt "Window", "Width", 800, file
ini.WriteProfileInt "Window", "Left", -20, file
ini.WriteProfileString "Paths", "Output", "C:\Reports", file
WScript.Echo "1. Wrote Window/Title, Window/Width, Window/Left and Paths/Output."

' 2. Read them back. A missing key gives the default (the third argument).
WScript.Echo "2. Title  = """ & ini.GetProfileString("Window", "Title", "", file) & """"
WScript.Echo "   Width  = " & ini.GetProfileInt("Window", "Width", 640, file)
WScript.Echo "   Left   = " & ini.GetProfileInt("Window", "Left", 0, file)
WScript.Echo "   Height = " & ini.GetProfileInt("Window", "Height", 480, file) & _
  " (missing: the default 480)"
WScript.Echo "   Theme  = """ & ini.GetProfileString("Window", "Theme", "light", file) & _
  """ (missing: the default)"

' 3. A counter: read (0 when missing), add one, write back; three times.
For runs = 1 To 3
  ini.WriteProfileInt "Stats", "Runs", ini.GetProfileInt("Stats", "Runs", 0, file) + 1, file
Next
WScript.Echo "3. Counted three times: Stats/Runs = " & ini.GetProfileInt("Stats", "Runs", 0, file)

' 4. The file is plain text.
WScript.Echo "4. The file now reads:"
Set stream = fso.OpenTextFile(file)
Do While Not stream.AtEndOfStream
  WScript.Echo "     " & stream.ReadLine
Loop
stream.Close

' 5. A write into a folder that does not exist fails with the system's code.
On Error Resume Next
ini.WriteProfileString "Window", "Title", "x", fso.BuildPath(folder, "missing\settings.ini")
WScript.Echo "5. Writing into a missing folder failed: error 0x" & Hex(Err.Number) & _
  " (0x80070000 + system error " & (Err.Number And &HFFFF&) & ")"
Err.Clear
On Error GoTo 0

fso.DeleteFolder folder, True
WScript.Echo "Removed " & folder

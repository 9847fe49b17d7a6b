' INIFile as VBScript writers use it: defaults, integers and strings in a
' file of a temporary folder, long values, and the bare error of a write
' into a folder that does not exist.
Dim fso, folder, file, ini, text, stream, x

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.GetSpecialFolder(2) & "\corvane-inifile-script"
If fso.FolderExists(folder) Then fso.DeleteFolder folder, True
fso.CreateFolder folder
file = folder & "\settings.ini"
Set ini = CreateObject("Corvane.INIFile")

' Nothing there yet: the defaults come back.
AssertEqual "", ini.GetProfileString("app", "name", , file), "missing string, Default omitted"
AssertEqual "none", ini.GetProfileString("app", "name", "none", file), "missing string"
AssertEqual 0, ini.GetProfileInt("app", "count", , file), "missing integer, Default omitted"
AssertEqual 17, ini.GetProfileInt("app", "count", 17, file), "missing integer"

' Integers are written as signed decimal text.
ini.WriteProfileInt "app", "count", -5, file
ini.WriteProfileInt "app", "lowest", CLng(-2147483647) - 1, file
ini.WriteProfileString "app", "name", "Corvane " & Chr(233), file
AssertEqual -5, ini.GetProfileInt("app", "count", 0, file), "-5 read back"
AssertEqual CLng(-2147483647) - 1, ini.GetProfileInt("app", "lowest", 0, file), "lowest Long"
AssertEqual "Corvane " & Chr(233), ini.GetProfileString("app", "name", "", file), "string"
AssertEqual "Long", TypeName(ini.GetProfileInt("app", "count", 0, file)), "GetProfileInt type"
text = fso.OpenTextFile(file).ReadAll
AssertTrue InStr(text, "count=-5") > 0, "file holds count=-5"
AssertTrue InStr(text, "lowest=-2147483648") > 0, "file holds lowest=-2147483648"

' A 60000-character value (written into the file directly) is read whole.
Set stream = fso.CreateTextFile(folder & "\long.ini", True)
stream.Write "[long]" & vbCrLf & "value=" & String(59999, "v") & "w" & vbCrLf
stream.Close
x = ini.GetProfileString("long", "value", "", folder & "\long.ini")
AssertEqual 60000, Len(x), "60000 characters"
AssertEqual "w", Right(x, 1), "the last character"

' A write into a missing folder fails with the system's code alone.
On Error Resume Next
ini.WriteProfileString "app", "name", "x", folder & "\missing\settings.ini"
AssertError &H80070003, "", "", "write into a missing folder"
ini.WriteProfileInt "app", "count", 1, folder & "\missing\settings.ini"
AssertError &H80070003, "", "", "integer into a missing folder"
On Error GoTo 0

fso.DeleteFolder folder, True

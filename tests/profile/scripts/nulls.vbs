' Null in place of the null string: scripts delete keys and sections and
' read the first key or section name.
Dim fso, folder, file, ini, stream, text

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.GetSpecialFolder(2) & "\corvane-inifile-nulls-vbs"
If fso.FolderExists(folder) Then fso.DeleteFolder folder, True
fso.CreateFolder folder
file = folder & "\nulls.ini"
Set stream = fso.CreateTextFile(file, True)
stream.Write "[a]" & vbCrLf & "k1=1" & vbCrLf & "k2=2" & vbCrLf & "[b]" & vbCrLf & "k=3" & vbCrLf
stream.Close
Set ini = CreateObject("Corvane.INIFile")

AssertEqual "a", ini.GetProfileString(Null, Null, "", file), "Null section: the first section"
AssertEqual "k1", ini.GetProfileString("a", Null, "", file), "Null key: the first key"

ini.WriteProfileString "a", "k1", Null, file
AssertEqual "gone", ini.GetProfileString("a", "k1", "gone", file), "Null value deletes the key"
AssertEqual "2", ini.GetProfileString("a", "k2", "", file), "the other key stays"
AssertEqual "k2", ini.GetProfileString("a", Null, "", file), "first key after the deletion"

' A variable holding Null arrives as a reference: the same meaning.
Dim nothingThere
nothingThere = Null
ini.WriteProfileString "b", nothingThere, nothingThere, file
AssertEqual "gone", ini.GetProfileString("b", "k", "gone", file), "Null key deletes the section"
text = fso.OpenTextFile(file).ReadAll
AssertEqual 0, InStr(text, "[b]"), "no [b] left in the file"
AssertTrue InStr(text, "k2=2") > 0, "section a kept"

' Where Null has no meaning it stays a type mismatch.
On Error Resume Next
x = ini.GetProfileString("a", "k2", Null, file)
AssertError 13, "Type mismatch", "Microsoft VBScript runtime error", "Null default"
On Error GoTo 0

fso.DeleteFolder folder, True

// null in place of the null string: scripts delete keys and sections and
// read the first key or section name.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetSpecialFolder(2) + "\\corvane-inifile-nulls-js";
if (fso.FolderExists(folder)) fso.DeleteFolder(folder, true);
fso.CreateFolder(folder);
var file = folder + "\\nulls.ini";
var stream = fso.CreateTextFile(file, true);
stream.Write("[a]\r\nk1=1\r\nk2=2\r\n[b]\r\nk=3\r\n");
stream.Close();
var ini = new ActiveXObject("Corvane.INIFile");

assertEqual("a", ini.GetProfileString(null, null, "", file), "null section: the first section");
assertEqual("k1", ini.GetProfileString("a", null, "", file), "null key: the first key");

ini.WriteProfileString("a", "k1", null, file);
assertEqual("gone", ini.GetProfileString("a", "k1", "gone", file), "null value deletes the key");
assertEqual("2", ini.GetProfileString("a", "k2", "", file), "the other key stays");

ini.WriteProfileString("b", null, null, file);
assertEqual("gone", ini.GetProfileString("b", "k", "gone", file), "null key deletes the section");
var text = fso.OpenTextFile(file).ReadAll();
assertEqual(-1, text.indexOf("[b]"), "no [b] left in the file");
assertTrue(text.indexOf("k2=2") >= 0, "section a kept");

fso.DeleteFolder(folder, true);

// File names written in any script reach the system whole: a file named in
// Greek, CJK or with a character outside the BMP is written, read, logged to
// and used as a profile under exactly that name, and a fullwidth look-alike
// of \ / " : * ? is a character of the name, never a separator or a wildcard.
// A NUL inside a name or command line is refused.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetSpecialFolder(2) + "\\corvane-names-js";
if (fso.FolderExists(folder)) fso.DeleteFolder(folder, true);
fso.CreateFolder(folder);

function ch() {
  return String.fromCharCode.apply(null, arguments);
}
var names = [
  ["Greek", ch(0x3b1, 0x3b2, 0x3b3) + "-" + ch(0x3b4) + ".dat"],
  ["CJK", ch(0x65e5, 0x672c, 0x8a9e) + ".dat"],
  ["outside the BMP", ch(0xd83d, 0xde00) + "-x.dat"],
  ["fullwidth backslash", "a" + ch(0xff3c) + "b.dat"],
  ["fullwidth slash", "a" + ch(0xff0f) + "b.dat"],
  ["fullwidth quote", "a" + ch(0xff02) + "b.dat"],
  ["fullwidth colon", "a" + ch(0xff1a) + "b.dat"],
  ["fullwidth asterisk", "a" + ch(0xff0a) + "b.dat"],
  ["fullwidth question mark", "a" + ch(0xff1f) + "b.dat"],
  ["ANSI", "plain caf" + ch(0xe9) + ".dat"]
];

// What the folder holds: "<files> files, <folders> folders".
function contents() {
  var f = fso.GetFolder(folder);
  return f.Files.Count + " files, " + f.SubFolders.Count + " folders";
}
function clear() {
  fso.DeleteFolder(folder, true);
  fso.CreateFolder(folder);
}

for (var i = 0; i < names.length; i++) {
  var what = names[i][0], name = names[i][1], path = folder + "\\" + name;

  var ba = new ActiveXObject("Corvane.ByteArray");
  ba.String = "bytes";
  ba.SaveAs(path);
  assertEqual("1 files, 0 folders", contents(), what + ": SaveAs wrote one file");
  assertTrue(fso.FileExists(path), what + ": SaveAs wrote exactly that file");
  var back = new ActiveXObject("Corvane.ByteArray");
  back.ReadFrom(path);
  assertEqual("bytes", back.String, what + ": ReadFrom read it");
  clear();

  var log = new ActiveXObject("Corvane.LogFile");
  log.FileBegin = "";
  log.LineBegin = 0;
  log.TemplateFileName = folder + "\\sub\\" + name;
  log.LogLine("logged");
  assertEqual(folder + "\\sub\\" + name, log.FileName, what + ": LogFile.FileName");
  log.Close();
  assertEqual("0 files, 1 folders", contents(), what + ": LogFile made one folder");
  assertEqual(1, fso.GetFolder(folder + "\\sub").Files.Count, what + ": LogFile wrote one file");
  assertEqual("logged\r\n", fso.OpenTextFile(folder + "\\sub\\" + name).ReadAll(),
              what + ": LogFile wrote the line into exactly that file");
  clear();

  var ini = new ActiveXObject("Corvane.INIFile");
  ini.WriteProfileString("section", "key", "value", path);
  assertEqual("1 files, 0 folders", contents(), what + ": INIFile wrote one file");
  assertTrue(fso.FileExists(path), what + ": INIFile wrote exactly that file");
  assertEqual("value", ini.GetProfileString("section", "key", "", path), what + ": INIFile read it");
  clear();
}

var nul = String.fromCharCode(0);
var refused = 0x80070057;
var cut = folder + "\\cut.dat" + nul + ".more";
ba = new ActiveXObject("Corvane.ByteArray");
ba.String = "x";
assertThrows(function () { ba.SaveAs(cut); }, refused,
             "The file name holds a NUL character (Chr(0)), which would end it early; nothing was done.",
             "SaveAs: a NUL in the name");
assertEqual("0 files, 0 folders", contents(), "SaveAs wrote nothing for a name with a NUL");
var k = new ActiveXObject("Corvane.Kernel");
assertThrows(function () { k.Run("cmd.exe /c echo one" + nul + " & echo two"); }, refused,
             "The command line holds a NUL character (Chr(0)), which would end it early; nothing was done.",
             "Run: a NUL in the command line");
assertThrows(function () { k.CreateProcess(null, "cmd.exe /c echo one" + nul + " & echo two"); },
             refused,
             "The command line holds a NUL character (Chr(0)), which would end it early; nothing was done.",
             "CreateProcess: a NUL in the command line");

fso.DeleteFolder(folder, true);

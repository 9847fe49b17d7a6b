// ZipArchive with names outside ASCII, from JScript: written as UTF-8,
// read back, extracted under the same names.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-zipjs-" + fso.GetTempName());
fso.CreateFolder(folder);
var archive = fso.BuildPath(folder, "unicode.zip");
var name = "r\u00e9sum\u00e9/\u65e5\u672c \u20ac.txt";
var text = "caf\u00e9 \u20ac";

var zip = new ActiveXObject("Corvane.ZipArchive");
zip.Create(archive);
zip.AddBytes(name, text);
zip.Close();

zip.Open(archive);
assertEqual(name, zip.Item(1).Name, "name read back");
var bytes = zip.ReadBytes(name);
bytes.CodePage = 65001;
assertEqual(text, bytes.String, "text stored as UTF-8");
assertEqual(1, zip.ExtractAll(folder), "extracted");
assertTrue(fso.FileExists(fso.BuildPath(folder, "r\u00e9sum\u00e9\\\u65e5\u672c \u20ac.txt")),
           "file under its Unicode name");
assertThrows(function () {
  zip.Item("\u00e9");
}, 0x80040001, "No entry is named \"\u00e9\".", "the message quotes the name");
zip.Close();
fso.DeleteFolder(folder, true);

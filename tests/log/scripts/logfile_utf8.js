// LogFile.CodePage = 65001 from JScript: a line of mixed scripts (Greek,
// CJK, a character outside the BMP), with its header and separators, read
// back byte for byte as UTF-8; the default code page writes ANSI bytes.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetSpecialFolder(2) + "\\" + fso.GetTempName();

var greek = String.fromCharCode(0x3B1, 0x3B2, 0x3B3);
var cjk = String.fromCharCode(0x65E5, 0x672C, 0x8A9E);
var smiley = String.fromCharCode(0xD83D, 0xDE00);
var dot = String.fromCharCode(0xB7);

// The bytes of a file, and of a text in a code page, as hex.
function fileHex(path) {
  var ba = new ActiveXObject("Corvane.ByteArray");
  ba.ReadFrom(path);
  return ba.HexString;
}
function textHex(text, codePage) {
  var ba = new ActiveXObject("Corvane.ByteArray");
  ba.CodePage = codePage;
  ba.String = text;
  return ba.HexString;
}

var log = new ActiveXObject("Corvane.LogFile");
assertEqual(0, log.CodePage, "the default code page");
log.CodePage = 65001;
log.TemplateFileName = folder + "\\utf8.log";
log.FileBegin = "#" + greek + "\r\n";
log.LineBegin = 0;
log.Encode = 0;
log.FieldSeparator = dot;
var line = greek + " " + cjk + " " + smiley;
log.Log(line, cjk);
log.LogLine(smiley);
var path = log.FileName;
log.Close();
var expected = "#" + greek + "\r\n" + line + dot + cjk + "\r\n" + smiley + "\r\n";
assertEqual(textHex(expected, 65001), fileHex(path), "the UTF-8 bytes of header and lines");
var back = new ActiveXObject("Corvane.ByteArray");
back.ReadFrom(path);
back.CharSet = "utf-8";
assertEqual(expected, back.String, "the text read back");

var ansi = new ActiveXObject("Corvane.LogFile");
ansi.TemplateFileName = folder + "\\ansi.log";
ansi.FileBegin = "";
ansi.LineBegin = 0;
ansi.Encode = 0;
ansi.Log("caf" + String.fromCharCode(0xE9), greek);
path = ansi.FileName;
ansi.Close();
assertEqual("636166E9203F3F3F0D0A", fileHex(path), "ANSI bytes, no look-alikes");

assertThrows(function () { log.CodePage = 1200; }, 0x80070057,
             "CodePage must be 0 (the ANSI code page) or 65001 (UTF-8).", "UTF-16 is not taken");
fso.DeleteFolder(folder, true);

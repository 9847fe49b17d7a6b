// ReadFrom with a start, AppendTo and FileDigest from JScript.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-partsjs-" + fso.GetBaseName(fso.GetTempName()));
fso.CreateFolder(folder);
var path = fso.BuildPath(folder, "abc.txt"), log = fso.BuildPath(folder, "log.txt");

var ba = new ActiveXObject("Corvane.ByteArray");
ba.String = "abcdef";
ba.SaveAs(path);
var part = new ActiveXObject("Corvane.ByteArray");
part.ReadFrom(path, 2, 3);
assertEqual("cd", part.String, "two bytes from position 3");
part.ReadFrom(path, undefined, 5);
assertEqual("ef", part.String, "Length undefined: to the end");
part.ReadFrom(path, 4, 7);
assertEqual(0, part.Length, "at the end: zero bytes");
ba.AppendTo(log);
ba.AppendTo(log);
part.ReadFrom(log);
assertEqual("abcdefabcdef", part.String, "two appends");
assertEqual(ba.Digest("MD5").HexString, ba.FileDigest(path, "MD5").HexString, "FileDigest");
assertThrows(function () { part.ReadFrom(path, 1, "x"); }, 0x80070057,
             "Start must be a whole number: the 1-based position of the first byte to read.",
             "a start that is no number");
fso.DeleteFolder(folder, true);

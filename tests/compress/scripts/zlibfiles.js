// CompressFile and UnCompressFile from JScript, optional arguments left out.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-zfilesjs-" + fso.GetBaseName(fso.GetTempName()));
fso.CreateFolder(folder);
var text = fso.BuildPath(folder, "a.txt"), gz = fso.BuildPath(folder, "a.txt.gz"),
    back = fso.BuildPath(folder, "b.txt");
var ba = new ActiveXObject("Corvane.ByteArray");
var s = "";
for (var i = 0; i < 2000; i++) s += "line " + i + "\r\n";
ba.String = s;
ba.SaveAs(text);
var zl = new ActiveXObject("Corvane.ZLib");
var size = zl.CompressFile(text, gz, 1, undefined);
assertTrue(size > 0 && size < ba.Length, "gzip is smaller");
assertEqual(ba.Length, zl.UnCompressFile(gz, back), "format detected, size returned");
var read = new ActiveXObject("Corvane.ByteArray");
read.ReadFrom(back);
assertEqual(s, read.String, "the text comes back");
assertThrows(function () { zl.UnCompressFile(text, back); }, 0x8003FFFD,
             "The data is neither a zlib stream nor in the gzip format.", "plain text");
assertEqual(s, (read.ReadFrom(back), read.String), "the earlier file stays");
fso.DeleteFolder(folder, true);

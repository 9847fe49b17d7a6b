// LogFile from JScript: any number of values per Log call, LogLine, the
// settings and the errors.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetSpecialFolder(2) + "\\" + fso.GetTempName();

// The log's file, read after the log closes it (a text stream opened for
// reading does not share the file with a writer).
function readLog() {
  var path = log.FileName;
  log.Close();
  return readAll(path);
}

function readAll(path) {
  var stream = fso.OpenTextFile(path, 1);
  var text = stream.AtEndOfStream ? "" : stream.ReadAll();
  stream.Close();
  return text;
}

var log = new ActiveXObject("Corvane.LogFile");
assertEqual(false, log.IsOpen, "new: IsOpen");
assertThrows(function () { log.Open(); }, 0x80040001,
             "Template for filename must be specified. (property TemplateFileName)", "no template");

log.TemplateFileName = folder + "\\js\\log.txt";
log.FileBegin = "";
log.LineBegin = 8;
log.Log();
log.Log("one");
log.Log("a b", 2, null, "x+y");
log.LogLine("line 100%");
log.Encode = 0;
log.FieldSeparator = "\t";
log.Log("a b", 3.25);
assertEqual(5, log.LogCounter, "LogCounter");
assertEqual("1\r\n2 one\r\n3 a+b 2 -N x%2By\r\n4 line+100%25\r\n5\ta b\t3.25\r\n",
            readLog(), "lines");

assertEqual("", log.FileName, "FileName after Close");
log.TemplateFileName = "";
assertThrows(function () { log.Log("x"); }, 0x80040001, "Could not convert Template to FileName",
             "empty template");
assertEqual(false, log.IsOpen, "closed after the failure");
fso.DeleteFolder(folder, true);

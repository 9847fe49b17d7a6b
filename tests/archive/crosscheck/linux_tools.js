// The DLL's side of the cross-check with the Linux zip tools (linux_tools.sh).
//   linux_tools.js read LISTING EXTRACTROOT ARCHIVE...
//     lists every entry of each archive as "archive<TAB>name<TAB>size<TAB>
//     folder<TAB>crc<TAB>sha256 of the contents" (or "error:XXXXXXXX" when
//     the contents cannot be read) into LISTING (UTF-8), and extracts each
//     archive whose entries all read into EXTRACTROOT\<n>.
//   linux_tools.js write TREE ARCHIVE MANYARCHIVE
//     packs the folder TREE as "tree" plus two entries of its own into
//     ARCHIVE, and 65,541 small entries into MANYARCHIVE.
var args = WScript.Arguments;

function hex8(n) {
  var s = (n >>> 0).toString(16);
  while (s.length < 8) s = "0" + s;
  return s;
}

function save(path, text) {
  var out = new ActiveXObject("Corvane.ByteArray");
  out.CodePage = 65001;
  out.String = text;
  out.SaveAs(path);
}

function read() {
  var lines = [];
  for (var a = 3; a < args.length; a++) {
    var zip = new ActiveXObject("Corvane.ZipArchive");
    zip.Open(args(a));
    var readable = true;
    for (var e = new Enumerator(zip); !e.atEnd(); e.moveNext()) {
      var entry = e.item();
      var digest;
      if (entry.IsFolder) {
        digest = "-";
      } else {
        try {
          digest = zip.ReadBytes(entry.Name).Digest(3).HexString.toLowerCase();
        } catch (err) {
          digest = "error:" + hex8(err.number);
          readable = false;
        }
      }
      lines.push([a - 2, entry.Name, entry.Size, entry.IsFolder ? 1 : 0, hex8(entry.CRC32), digest]
                     .join("\t"));
    }
    if (readable) zip.ExtractAll(args(2) + "\\" + (a - 2));
    zip.Close();
  }
  save(args(1), lines.join("\n") + "\n");
}

function write() {
  var zip = new ActiveXObject("Corvane.ZipArchive");
  zip.Create(args(2));
  zip.AddFolder(args(1), "tree");
  zip.AddBytes("notes/\u00e9t\u00e9 \u20ac \u65e5\u672c.txt", "caf\u00e9 \u20ac");
  zip.AddBytes("notes/empty.txt", "");
  zip.Close();
  zip.Create(args(3));
  for (var i = 0; i < 65541; i++) zip.AddBytes("f/" + i, "" + i, 0);
  zip.Close();
}

if (args(0) == "read") read(); else write();

// Unpack a delivered archive safely and list what arrived, with
// Corvane.ZipArchive.
// Linux (under Wine): ./dev run examples/unzip_delivery.js [archive.zip [folder]]
// Windows:            cscript unzip_delivery.js [archive.zip [folder]]
//
// ExtractAll checks every entry first: a name that would lead out of the
// folder ("..", a drive, a device name, ...), a link or an encrypted entry
// refuses the whole archive before anything is written, and the error names
// the entry. Each file is checked (size, CRC-32) before it gets its name.
// Without arguments the script makes a small delivery of its own first (and
// removes it at the end).
var fso = new ActiveXObject("Scripting.FileSystemObject");
var zip = new ActiveXObject("Corvane.ZipArchive");
var args = WScript.Arguments;
var own = args.length == 0;
var work = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-delivery-" + fso.GetTempName());
var archive = own ? fso.BuildPath(work, "delivery.zip") : args(0);
var target = args.length > 1 ? args(1) : fso.BuildPath(own ? work : fso.GetParentFolderName(archive),
                                                          "delivery");

if (own) {
  fso.CreateFolder(work);
  zip.Create(archive);
  zip.AddBytes("orders/2026-12.csv", "id;amount\r\n1;10.50\r\n2;99.00\r\n");
  zip.AddBytes("orders/r\u00e9sum\u00e9.txt", "Two orders, 109.50 in all.");
  zip.AddBytes("README.txt", "Delivery of December.");
  zip.Close();
}

zip.Open(archive);
try {
  var files = zip.ExtractAll(target, true);
  WScript.Echo("Unpacked " + files + " file(s) into " + target + ":");
  for (var e = new Enumerator(zip); !e.atEnd(); e.moveNext()) {
    var entry = e.item();
    if (!entry.IsFolder) WScript.Echo("  " + entry.Name + "  " + entry.Size + " bytes");
  }
} catch (err) {
  // For example: The entry "../../evil.exe" was refused: it leads out of
  // the folder with "..".
  WScript.Echo("Not unpacked: " + err.description);
  throw err;
} finally {
  zip.Close();
}

if (own) fso.DeleteFolder(work, true);

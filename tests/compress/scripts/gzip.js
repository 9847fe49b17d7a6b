// CompressAs and UnCompressAs from JScript, which keeps streams in ByteArray
// objects and strings.
var zfZLib = 0, zfGZip = 1, zfDeflate = 2, zfAuto = 3, otString = 2;
var zl = new ActiveXObject("Corvane.ZLib");
var text = "JScript text, JScript text, JScript text \u00e9";

var gz = zl.CompressAs(text, zfGZip);
assertBytes("1F 8B 08 00", gz.Left(4), "", "gzip header");
assertEqual(text, zl.UnCompressAs(gz.ByteArray, zfAuto, otString), "gzip detected");
var raw = zl.CompressAs(text, zfDeflate);
assertEqual(text, zl.UnCompressAs(raw.ByteArray, zfDeflate, otString), "raw deflate");
assertEqual(text, zl.UnCompressAs(zl.CompressAs(text, zfZLib).ByteArray).String, "zlib detected");
assertThrows(function () {
  zl.UnCompressAs(gz.Left(gz.Length - 3).ByteArray, zfGZip);
}, 0x8003FFFB, "The compressed data ends before the end of the stream.", "cut short");
assertThrows(function () {
  zl.UnCompressAs(gz.ByteArray, 9);
}, 0x80070057, "Unknown format: use zfZLib (0), zfGZip (1), zfDeflate (2) or zfAuto (3).",
  "unknown format");

// The ZLib object as JScript writers use it. JScript cannot hold a byte array,
// so streams travel as ByteArray objects or as strings of ANSI characters.
var zl = new ActiveXObject("Corvane.ZLib");
var text = "JScript text, JScript text, caf\u00e9";

var packed = zl.Compress(text);
assertEqual("78 9C", TestKit.GetBytes(packed, "ByteArray").substring(0, 5), "default header");
assertEqual(text, zl.UnCompress(zl.Compress(text, 6, 2), 2), "round trip through strings");

// A character without an equivalent in the ANSI code page becomes "%".
assertEqual("a%b", zl.UnCompress(zl.Compress("a\u4e00b", -1, 2), 2), "unmappable character");

// Sources other than strings and byte arrays: nothing happens.
assertEqual(undefined, zl.UnCompress(packed), "UnCompress of a ByteArray object");
assertEqual(undefined, zl.Compress(5), "Compress of a number");

assertThrows(function () { zl.Compress(text, 10); }, 0x8007FFFE, "Unknown error.", "level 10");
assertThrows(function () { zl.UnCompress("plain text"); }, 0x8003FFFD, "ZLib data error.",
             "no stream");
assertThrows(function () { zl.UnCompress(""); }, 0x8003FFFB, "ZLib buffer error.", "empty");

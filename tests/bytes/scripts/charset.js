// CharSet, slices, search and hex text as JScript writers use them.
var ba = new ActiveXObject("Corvane.ByteArray");
ba.CharSet = "KOI8-R";
assertEqual(20866, ba.CodePage, "CharSet KOI8-R");
assertEqual("KOI8-R", ba.CharSet, "CharSet kept as written");
ba.String = "\u041f\u0440\u0438\u0432\u0435\u0442";
assertEqual("F0D2C9D7C5D4", ba.HexString, "Cyrillic through koi8-r");
assertBytes("D2 C9", ba.Mid(2, 2), "ByteArray", "Mid(2, 2)");
// A slice converts with code page 0 (1252 here).
assertEqual("\u00d2\u00c9", ba.Mid(2, 2).String, "a slice reads with code page 0");
assertEqual(3, ba.Find("\u00c9"), "Find of a string searches its ANSI bytes");
assertEqual(3, ba.FindRev("\u00c9", 4), "FindRev from the fourth byte from the end");
assertEqual(0, ba.FindRev("\u00c9", 5), "FindRev from the fifth byte from the end");
assertThrows(function () { ba.CharSet = "utf8"; }, 0x80070057, "Unknown character set.", "utf8");
assertThrows(function () { ba.Find(7); }, 0x80040003, "Unknown array type.", "Find of a number");
assertEqual(20866, ba.CodePage, "code page after a refused name");

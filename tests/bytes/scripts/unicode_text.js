// Text that a code page lacks, from JScript: String put writes the code
// page's default character, an HMAC key with such a character is refused,
// and a search needle with one is found nowhere. Never a best-fit look-alike.
var alpha = String.fromCharCode(0x3B1), beta = String.fromCharCode(0x3B2);
var fullwidthBackslash = String.fromCharCode(0xFF3C);
var smiley = String.fromCharCode(0xD83D, 0xDE00);

var ba = new ActiveXObject("Corvane.ByteArray");
ba.CodePage = 1252;
var cases = [
  ["caf" + String.fromCharCode(0xE9), "636166E9", "a character of the code page"],
  [alpha + beta, "3F3F", "Greek letters (best fit: a and sharp s)"],
  ["x" + fullwidthBackslash + "y", "783F79", "a fullwidth backslash (best fit: a backslash)"],
  [smiley, "3F3F", "a character outside the BMP"]
];
for (var i = 0; i < cases.length; i++) {
  ba.String = cases[i][0];
  assertEqual(cases[i][1], ba.HexString, "String put: " + cases[i][2]);
}
ba.CharSet = "utf-8";
ba.String = alpha + smiley;
assertEqual("CEB1F09F9880", ba.HexString, "UTF-8 has every character");

var msg = new ActiveXObject("Corvane.ByteArray");
msg.String = "message";
msg.CodePage = 1252;
assertThrows(function () { msg.HMAC("SHA-256", alpha + beta + "-key"); }, 0x80070459,
             "The key text has a character that the code page cannot represent. Give the key as " +
             "bytes or set CharSet to \"utf-8\".", "an HMAC key the code page lacks");
var lookAlike = msg.HMAC("SHA-256", "a" + String.fromCharCode(0xDF) + "-key").HexString;
msg.CharSet = "utf-8";
var greek = msg.HMAC("SHA-256", alpha + beta + "-key").HexString;
assertTrue(lookAlike !== greek, "two different keys give two different MACs");
assertEqual(64, greek.length, "an HMAC-SHA256 in hex");

var data = new ActiveXObject("Corvane.ByteArray");
data.String = "a?b\\c";
assertEqual(0, data.Find(alpha), "Find: a Greek needle is no 'a'");
assertEqual(0, data.FindRev(fullwidthBackslash), "FindRev: a fullwidth backslash is no backslash");
assertEqual(4, data.Find("\\c"), "Find: an ANSI needle as before");
assertEqual(2, data.FindRev("?"), "FindRev: an ANSI needle as before");

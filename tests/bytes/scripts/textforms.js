// Base64String both ways and HexString put from JScript, with their errors.
var ba = new ActiveXObject("Corvane.ByteArray");
ba.String = "foobar";
assertEqual("Zm9vYmFy", ba.Base64String, "foobar as Base64");
ba.Base64String = "Zm9vYg==";
assertEqual("foob", ba.String, "Zm9vYg== read back");
ba.Base64String = "Zm9v\r\nYmE";
assertEqual("fooba", ba.String, "line breaks and no padding");
ba.HexString = "66 6f 6F";
assertEqual("foo", ba.String, "hex of both cases with blanks");

assertThrows(function () { ba.Base64String = "Zm9v\u00e9"; }, 0x80070057,
             "Invalid Base64 text: the character U+00E9 at position 5 is not allowed.",
             "a letter outside Base64");
assertThrows(function () { ba.HexString = "0x41"; }, 0x80070057,
             "Invalid hexadecimal text: the character \"x\" at position 2 is not allowed.",
             "a hex prefix");
assertEqual("foo", ba.String, "unchanged after refused texts");

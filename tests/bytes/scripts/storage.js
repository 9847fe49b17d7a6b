// ByteArray storage as JScript writers use it. JScript cannot hold a byte
// array, so whole arrays go through TestKit.GetBytes and TestKit.PutBytes.
var ba = new ActiveXObject("Corvane.ByteArray");
assertEqual(0, ba.Length, "new object: Length");
assertEqual(undefined, ba.ByteArray(1), "new object: byte 1 is Empty");

ba.String = "AB";
assertBytes("41 42", ba, "ByteArray", "AB in code page 0");
assertEqual(65, ba(1), "default member: byte 1");
assertEqual(66, ba.ByteArray(2), "ByteArray(2)");
assertEqual("AB", ba.String, "AB read back");

ba.CodePage = 65001;
ba.String = "\u00e9";
assertBytes("C3 A9", ba, "", "e-acute in UTF-8 through the default member");
assertEqual("\u00e9", ba.String, "e-acute read back");

assertThrows(function () { ba(0); }, 0x80040001, "Index out of bounds.", "byte 0");
assertThrows(function () { ba.ByteArray(3); }, 0x80040001, "Index out of bounds.", "byte 3");

TestKit.PutBytes(ba, "ByteArray", "01 02 03");
assertEqual(3, ba.Length, "bytes put whole: Length");
ba.SetSize(4);
assertBytes("01 02 03 00", ba, "ByteArray", "SetSize(4)");
ba.Length = 1;
assertBytes("01", ba, "ByteArray", "Length = 1");

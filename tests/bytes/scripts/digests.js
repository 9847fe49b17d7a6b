// Digest and HMAC from JScript: the results as text, keys as text and as
// objects, errors.
var ba = new ActiveXObject("Corvane.ByteArray");
ba.String = "abc";
assertEqual("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            ba.Digest("sha-256").HexString.toLowerCase(), "SHA-256");
assertEqual("kAFQmDzST7DWlj99KOF/cg==", ba.Digest(1).Base64String, "MD5 chosen by number");

var msg = new ActiveXObject("Corvane.ByteArray");
msg.String = "what do ya want for nothing?";
var key = new ActiveXObject("Corvane.ByteArray");
key.HexString = "4A656665";
assertEqual("W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=", msg.HMAC("SHA256", "Jefe").Base64String,
            "HMAC-SHA256 with a text key");
assertEqual("W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=", msg.HMAC("SHA256", key).Base64String,
            "HMAC-SHA256 with a ByteArray key");

assertThrows(function () { ba.Digest("SHA-2"); }, 0x80070057,
             "Unknown digest algorithm. Known are MD5, SHA-1, SHA-256, SHA-384, SHA-512, CRC-32 and Adler-32.",
             "an unknown name");
assertThrows(function () { msg.HMAC("SHA256", null); }, 0x80040001, "Unknown key type.", "a null key");

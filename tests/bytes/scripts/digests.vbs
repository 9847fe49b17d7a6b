' Digest and HMAC from VBScript: names, numbers, keys of each kind, errors.
Const Source = "Corvane.ByteArray"
Const Unknown = "Unknown digest algorithm. Known are MD5, SHA-1, SHA-256, SHA-384, SHA-512, CRC-32 and Adler-32."
Dim ba, msg, key, names, i

Set ba = CreateObject("Corvane.ByteArray")
ba.String = "abc"
names = Array("SHA-256", "sha256", "Sha-256", 3)
For i = 0 To UBound(names)
  AssertEqual "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", _
              ba.Digest(names(i)).HexString, "SHA-256 chosen as " & names(i)
Next
AssertEqual "kAFQmDzST7DWlj99KOF/cg==", ba.Digest("MD5").Base64String, "MD5 as Base64"
AssertEqual "A9993E364706816ABA3E25717850C26C9CD0D89D", ba.Digest("SHA1").HexString, "SHA-1"
AssertEqual 48, ba.Digest("SHA-384").Length, "SHA-384 length"
AssertEqual 64, ba.Digest(5).Length, "SHA-512 length"
ba.String = "123456789"
AssertEqual "CBF43926", ba.Digest("CRC-32").HexString, "CRC-32 check value"
AssertEqual "091E01DE", ba.Digest("adler32").HexString, "Adler-32"

' RFC 4231 test case 2, the key as text, as bytes and as a ByteArray.
Set msg = CreateObject("Corvane.ByteArray")
msg.String = "what do ya want for nothing?"
Set key = CreateObject("Corvane.ByteArray")
key.String = "Jefe"
AssertEqual "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=", msg.HMAC("SHA-256", "Jefe").Base64String, _
            "HMAC-SHA256 with a text key"
AssertEqual "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=", _
            msg.HMAC("sha256", TestKit.Bytes("4A 65 66 65")).Base64String, "with a byte array key"
AssertEqual "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=", msg.HMAC(3, key).Base64String, _
            "with a ByteArray key"
AssertEqual "what do ya want for nothing?", msg.String, "the message is unchanged"

On Error Resume Next
ba.Digest "SHA-3"
AssertError &H80070057, Unknown, Source, "an unknown name"
ba.Digest 9
AssertError &H80070057, Unknown, Source, "a number outside the enumeration"
msg.HMAC "CRC-32", "Jefe"
AssertError &H80070057, "HMAC needs one of the hash algorithms MD5, SHA-1, SHA-256, SHA-384 or SHA-512.", _
            Source, "HMAC of a checksum"
msg.HMAC "SHA-256", 5
AssertError &H80040002, "Unknown key type.", Source, "a number as key"
On Error GoTo 0

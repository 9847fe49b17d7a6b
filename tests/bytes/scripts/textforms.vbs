' Base64String both ways and HexString put from VBScript, with their errors.
Const Source = "Corvane.ByteArray"
Dim ba, back, vectors, i

' The vectors of RFC 4648 as hex bytes and Base64 text.
vectors = Array("66", "Zg==", "66 6F", "Zm8=", "66 6F 6F", "Zm9v", "66 6F 6F 62", "Zm9vYg==", _
                "66 6F 6F 62 61", "Zm9vYmE=", "66 6F 6F 62 61 72", "Zm9vYmFy")
Set ba = CreateObject("Corvane.ByteArray")
Set back = CreateObject("Corvane.ByteArray")
For i = 0 To UBound(vectors) Step 2
  ba.ByteArray = TestKit.Bytes(vectors(i))
  AssertEqual vectors(i + 1), ba.Base64String, "Base64 of " & vectors(i)
  back.Base64String = vectors(i + 1)
  AssertBytes vectors(i), back.ByteArray, "bytes of " & vectors(i + 1)
Next

' Reading takes line breaks, blanks, missing padding and the URL-safe alphabet.
back.Base64String = "Zm9v" & vbCrLf & "YmE" & vbCrLf
AssertBytes "66 6F 6F 62 61", back.ByteArray, "line breaks and no padding"
back.Base64String = "-_8A"
AssertBytes "FB FF 00", back.ByteArray, "URL-safe alphabet"
ba.ByteArray = TestKit.Bytes("FB FF 00")
AssertEqual "+/8A", ba.Base64String, "writing uses the standard alphabet"

' A refused text leaves the object as it was.
On Error Resume Next
back.Base64String = "Zm9v!mFy"
AssertError &H80070057, "Invalid Base64 text: the character ""!"" at position 5 is not allowed.", _
            Source, "a character outside Base64"
back.Base64String = "Zm9vY"
AssertError &H80070057, "Invalid Base64 text: a single digit is left over at the end.", Source, _
            "a single digit at the end"
On Error GoTo 0
AssertBytes "FB FF 00", back.ByteArray, "unchanged after refused texts"

' HexString reads what it writes, and either case with blanks.
back.HexString = "00 1f A0 ff"
AssertBytes "00 1F A0 FF", back.ByteArray, "hex with blanks in both cases"
AssertEqual "001FA0FF", back.HexString, "hex read back"
On Error Resume Next
back.HexString = "414"
AssertError &H80070057, "Invalid hexadecimal text: odd number of digits.", Source, "odd digit count"
back.HexString = "41 4G"
AssertError &H80070057, "Invalid hexadecimal text: the character ""G"" at position 5 is not allowed.", _
            Source, "a character outside hex"
On Error GoTo 0
AssertEqual "001FA0FF", back.HexString, "unchanged after refused hex"

' Text through a code page, then Base64: the usual way to encode a string.
ba.CharSet = "utf-8"
ba.String = "caf" & Chr(233)
AssertEqual "Y2Fmw6k=", ba.Base64String, "UTF-8 text as Base64"

' The DLL's side of the cross-check with the Linux tools (digests.sh):
'   digests.vbs DATA KEYHEX BASE64IN
' prints the digests of the file DATA and its HMAC-SHA256 with the key given
' as hex, one "NAME HEX" line each; writes DATA.b64 (Base64 of DATA) and
' BASE64IN.bin (the bytes of the Base64 text in the file BASE64IN).
Option Explicit
Dim data, key, text, decoded, names, i

Set data = CreateObject("Corvane.ByteArray")
data.ReadFrom WScript.Arguments(0)
names = Array("MD5", "SHA-1", "SHA-256", "SHA-384", "SHA-512", "CRC-32", "Adler-32")
For i = 0 To UBound(names)
  WScript.Echo names(i) & " " & data.Digest(names(i)).HexString
Next
Set key = CreateObject("Corvane.ByteArray")
key.HexString = WScript.Arguments(1)
WScript.Echo "HMAC-SHA256 " & data.HMAC("SHA-256", key).HexString
WScript.Echo "HMAC-SHA512 " & data.HMAC("SHA-512", key).HexString

Set text = CreateObject("Corvane.ByteArray")
text.String = data.Base64String
text.SaveAs WScript.Arguments(0) & ".b64"

text.ReadFrom WScript.Arguments(2)
Set decoded = CreateObject("Corvane.ByteArray")
decoded.Base64String = text.String
decoded.SaveAs WScript.Arguments(2) & ".bin"

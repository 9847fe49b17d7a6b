' An error that nothing catches: the host names the place (line 5, column 3)
' and the error, and exits with 1.
Set ba = CreateObject("Corvane.ByteArray")
ba.String = "AB"
  x = ba.ByteArray(0)
WScript.Echo "not reached"

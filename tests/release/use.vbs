' What a script writer does after installing: create every class by its
' ProgID and call members late-bound, old ones and ones that 2.1 added
' (Base64String on IByteArray2, CompressAs and UnCompressAs on IZLib2), which
' needs the type information of this version. Prints one line when all of
' it worked; any error ends the script before that line.
names = Array("ByteArray", "ZLib", "LogFile", "Kernel", "Process", "Thread", "INIFile", "Advapi", "ZipArchive")
For Each name In names
  Set o = CreateObject("Corvane." & name)
Next
Set ba = CreateObject("Corvane.ByteArray")
ba.CodePage = 65001
ba.String = "caf" & Chr(233)
Set zl = CreateObject("Corvane.ZLib")
Set back = zl.UnCompressAs(zl.CompressAs(ba.ByteArray, 1).ByteArray)
WScript.Echo "Corvane works: " & (UBound(names) + 1) & " classes, " & ba.Length & " bytes, " & _
  Hex(ba(5)) & ", " & ba.Base64String & ", gzip " & back.Length & " bytes"

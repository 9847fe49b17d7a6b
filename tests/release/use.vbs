' What a script writer does after installing: create every class by its
' ProgID and call members late-bound, which needs the registered type
' library. Prints one line when all of it worked; any error ends the script
' before that line.
names = Array("ByteArray", "ZLib", "LogFile", "Kernel", "Process", "Thread", "INIFile", "Advapi", "ZipArchive")
For Each name In names
  Set o = CreateObject("Corvane." & name)
Next
Set ba = CreateObject("Corvane.ByteArray")
ba.CodePage = 65001
ba.String = "caf" & Chr(233)
WScript.Echo "Corvane works: " & (UBound(names) + 1) & " classes, " & ba.Length & " bytes, " & Hex(ba(5))

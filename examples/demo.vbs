' Corvane demo: what the library does for a script, step by step.
' Linux (under Wine): ./dev demo      Windows: cscript demo.vbs
Option Explicit

Dim ba, copy, bytes

' The bytes of a ByteArray as hex text, read one by one (positions are 1-based).
Function HexOf(byteArray)
  Dim i, text
  For i = 1 To byteArray.Length
    text = text & Right("0" & Hex(byteArray(i)), 2) & " "
  Next
  HexOf = "[" & Trim(text) & "]"
End Function

WScript.Echo "Corvane demo"
WScript.Echo

' 1. Objects are created by their ProgID, Corvane.<Class>.
Set ba = CreateObject("Corvane.ByteArray")
WScript.Echo "1. Created a Corvane.ByteArray. A new one holds no data: Length = " & ba.Length

' 2. Text becomes bytes through a code page. Chr(233) is the e-acute of
'    the ANSI code page 1252, so the text is "cafe" with an accent.
ba.CodePage = 65001
ba.String = "caf" & Chr(233)
WScript.Echo "2. """ & ba.String & """ in UTF-8 (code page 65001): " & HexOf(ba) & _
  ", Length " & ba.Length
ba.CodePage = 1252
ba.String = "caf" & Chr(233)
WScript.Echo "   The same text in code page 1252: " & HexOf(ba) & ", Length " & ba.Length

' 3. Single bytes through the default member, and resizing.
ba.SetSize 3
WScript.Echo "3. After SetSize 3: " & HexOf(ba) & " reads """ & ba.String & """"
ba.Length = 4
ba(4) = &H65
WScript.Echo "   After Length = 4 and ba(4) = &H65: " & HexOf(ba) & " reads """ & ba.String & """"

' 4. Whole byte arrays move between objects and variables as copies.
bytes = ba.ByteArray
Set copy = CreateObject("Corvane.ByteArray")
copy.ByteArray = bytes
copy(1) = &H43
WScript.Echo "4. A copy with its first byte changed reads """ & copy.String & """; the original still reads """ & _
  ba.String & """"

' 5. Failures are errors that scripts catch, with number, description and source.
On Error Resume Next
bytes = ba.ByteArray(0)
WScript.Echo "5. ba.ByteArray(0) failed: error 0x" & Hex(Err.Number) & " """ & Err.Description & _
  """ from " & Err.Source
Err.Clear
On Error GoTo 0

WScript.Echo
WScript.Echo "Done."

' Compress a text file with Corvane.ZLib and decompress it again.
' Linux (under Wine): ./dev run examples/compress_file.vbs
' Windows:            cscript compress_file.vbs
'
' The script makes its own folder under the temporary folder, writes a
' generated text file there, compresses the file's text, decompresses the
' stream again, checks that the text came back unchanged, and removes the
' folder at the end.
Option Explicit

Const ForReading = 1
Const otVariantByteArray = 0, otByteArray = 1, otString = 2
Const clBestCompression = 9

Dim fso, zl, folder, original, restored, file, text, i, packed, stream, back

Set fso = CreateObject("Scripting.FileSystemObject")
Set zl = CreateObject("Corvane.ZLib")

' 1. A folder of our own and a text file to compress.
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-zlib-" & fso.GetTempName())
fso.CreateFolder folder
WScript.Echo "1. Made the folder " & folder

original = fso.BuildPath(folder, "report.txt")
Set file = fso.CreateTextFile(original, True)
For i = 1 To 2000
  file.WriteLine "Line " & i & ": status OK, temperature " & (20 + i Mod 7) & " degrees, caf" & Chr(233)
Next
file.Close
WScript.Echo "2. Wrote " & fso.GetFile(original).Size & " bytes of text to report.txt"

' 2. Read the file and compress its text at the best level. Compress returns
'    a Corvane.ByteArray object unless another output form is asked for.
Set file = fso.OpenTextFile(original, ForReading)
text = file.ReadAll
file.Close
Set packed = zl.Compress(text, clBestCompression)
WScript.Echo "3. Compressed " & Len(text) & " characters into a zlib stream of " & _
  packed.Length & " bytes (" & FormatNumber(100 * packed.Length / Len(text), 1) & "%)"

' 3. Decompress the stream. UnCompress takes the bytes (the ByteArray
'    property), not the ByteArray object itself.
stream = packed.ByteArray
back = zl.UnCompress(stream, otString)
WScript.Echo "4. Decompressed it again: " & Len(back) & " characters"

' 4. Write the result next to the original and compare.
restored = fso.BuildPath(folder, "report.restored.txt")
Set file = fso.CreateTextFile(restored, True)
file.Write back
file.Close
If back = text And fso.GetFile(restored).Size = fso.GetFile(original).Size Then
  WScript.Echo "5. report.restored.txt matches report.txt (" & fso.GetFile(restored).Size & " bytes)"
Else
  WScript.Echo "5. MISMATCH between report.txt and report.restored.txt"
End If

' 5. What a damaged stream does.
On Error Resume Next
back = zl.UnCompress("this is no zlib stream", otString)
WScript.Echo "6. Decompressing plain text fails: " & Hex(Err.Number) & " " & Err.Description & _
  " (" & Err.Source & ")"
On Error GoTo 0

fso.DeleteFolder folder
WScript.Echo "7. Removed " & folder

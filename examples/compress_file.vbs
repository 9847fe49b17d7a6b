' Compress a file with Corvane.ZLib and decompress it again.
' Linux (under Wine): ./dev run examples/compress_file.vbs
' Windows:            cscript compress_file.vbs
'
' The script makes its own folder under the temporary folder, writes a
' generated text file there, reads it into a ByteArray (ReadFrom), compresses
' the bytes into report.txt.z (SaveAs), reads that file back, decompresses it
' into report.restored.txt, checks that the bytes came back unchanged, and
' removes the folder at the end.
Option Explicit

Const clBestCompression = 9

Dim fso, zl, folder, original, packedFile, restoredFile, file, i
Dim source, packed, loaded, restored, x

Set fso = CreateObject("Scripting.FileSystemObject")
Set zl = CreateObject("Corvane.ZLib")

' 1. A folder of our own and a file to compress.
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-zlib-" & fso.GetTempName())
fso.CreateFolder folder
WScript.Echo "1. Made the folder " & folder
original = fso.BuildPath(folder, "report.txt")
packedFile = fso.BuildPath(folder, "report.txt.z")
restoredFile = fso.BuildPath(folder, "report.restored.txt")

Set file = fso.CreateTextFile(original, True)
For i = 1 To 2000
  file.WriteLine "Line " & i & ": status OK, temperature " & (20 + i Mod 7) & " degrees, caf" & Chr(233)
Next
file.Close
WScript.Echo "2. Wrote report.txt: " & fso.GetFile(original).Size & " bytes"

' 2. Read the file's bytes and compress them at the best level. Compress
'    returns a new Corvane.ByteArray unless another output form is asked for.
Set source = CreateObject("Corvane.ByteArray")
source.ReadFrom original
Set packed = zl.Compress(source.ByteArray, clBestCompression)
packed.SaveAs packedFile
WScript.Echo "3. Compressed it into report.txt.z: " & fso.GetFile(packedFile).Size & " bytes (" & _
  FormatNumber(100 * packed.Length / source.Length, 1) & "%)"

' 3. Read the compressed file and decompress it. UnCompress takes the bytes
'    (the ByteArray property), not the ByteArray object itself.
Set loaded = CreateObject("Corvane.ByteArray")
loaded.ReadFrom packedFile
Set restored = zl.UnCompress(loaded.ByteArray)
restored.SaveAs restoredFile
WScript.Echo "4. Decompressed report.txt.z into report.restored.txt: " & _
  fso.GetFile(restoredFile).Size & " bytes"

' 4. Compare the bytes (as hex text, which VBScript can compare).
If restored.HexString = source.HexString Then
  WScript.Echo "5. report.restored.txt is byte for byte the same as report.txt"
Else
  WScript.Echo "5. MISMATCH between report.txt and report.restored.txt"
End If

' 5. What damaged data does: the stream cut in half.
Set x = packed.Left(packed.Length \ 2)
On Error Resume Next
Set restored = zl.UnCompress(x.ByteArray)
WScript.Echo "6. Decompressing half of the stream fails: " & Hex(Err.Number) & " " & _
  Err.Description & " (" & Err.Source & ")"
On Error GoTo 0

fso.DeleteFolder folder
WScript.Echo "7. Removed " & folder

' CompressFile and UnCompressFile: a log gzipped file to file and read back;
' a damaged file fails as UnCompressAs fails and leaves no file behind.
Const Source = "Corvane.ZLib", zfZLib = 0, zfGZip = 1, zfDeflate = 2, zfAuto = 3
Dim fso, folder, logFile, gzFile, back, zl, ba, f, i, size, fmt, damaged

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-zfiles-" & fso.GetBaseName(fso.GetTempName))
fso.CreateFolder folder
logFile = fso.BuildPath(folder, "app.log")
gzFile = fso.BuildPath(folder, "app.log.gz")
back = fso.BuildPath(folder, "back.log")

Set f = fso.CreateTextFile(logFile, True)
For i = 1 To 20000
  f.WriteLine "2026-12-15 10:00:" & (i Mod 60) & " INFO request " & i & " took " & (i Mod 17) & " ms"
Next
f.Close

Set zl = CreateObject("Corvane.ZLib")
Set ba = CreateObject("Corvane.ByteArray")
For Each fmt In Array(zfZLib, zfGZip, zfDeflate)
  size = zl.CompressFile(logFile, gzFile, fmt, 9)
  AssertEqual fso.GetFile(gzFile).Size, size, "CompressFile returns the size written, format " & fmt
  AssertTrue size < fso.GetFile(logFile).Size / 4, "the log compresses, format " & fmt
  zl.UnCompressFile gzFile, back, fmt
  AssertEqual ba.FileDigest(logFile, "SHA-256").HexString, ba.FileDigest(back, "SHA-256").HexString, _
    "the log comes back, format " & fmt
Next

' The format is detected when left out; UnCompressAs reads the file's bytes.
zl.CompressFile logFile, gzFile, zfGZip
zl.UnCompressFile gzFile, back
AssertEqual fso.GetFile(logFile).Size, fso.GetFile(back).Size, "format detected"
ba.ReadFrom gzFile
AssertEqual fso.GetFile(logFile).Size, zl.UnCompressAs(ba.ByteArray).Length, "UnCompressAs reads it"

' A damaged file: UnCompressAs's failure, and no back2.log afterwards.
Set damaged = CreateObject("Corvane.ByteArray")
damaged.ReadFrom gzFile, 100
damaged.SaveAs gzFile
On Error Resume Next
zl.UnCompressFile gzFile, fso.BuildPath(folder, "back2.log")
AssertError &H8003FFFB, "The compressed data ends before the end of the stream.", Source, "cut short"
x = zl.UnCompressAs(damaged.ByteArray)
AssertError &H8003FFFB, "The compressed data ends before the end of the stream.", Source, _
  "the same failure in memory"
On Error GoTo 0
AssertEqual False, fso.FileExists(fso.BuildPath(folder, "back2.log")), "no half file"
AssertEqual 3, fso.GetFolder(folder).Files.Count, "no temporary file left"

fso.DeleteFolder folder, True

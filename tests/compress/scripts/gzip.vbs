' CompressAs and UnCompressAs from VBScript: gzip, raw deflate and zlib out
' and back, detection of the format, and the failures that scripts see.
Const Source = "Corvane.ZLib"
Const zfZLib = 0, zfGZip = 1, zfDeflate = 2, zfAuto = 3
Const otVariantByteArray = 0, otByteArray = 1, otString = 2
Dim zl, text, gz, raw, plain, back, bytes, x

Set zl = CreateObject("Corvane.ZLib")
text = "Status 200 for /index.html, status 404 for /missing.html, status 200 again." & Chr(233)

' gzip: a minimal header (1F 8B, deflate, no flags), read back as gzip and
' by detection (the default format).
Set gz = zl.CompressAs(text, zfGZip)
AssertEqual "IByteArray3", TypeName(gz), "CompressAs gives a ByteArray by default"
AssertEqual "1F 8B 08 00", Left(TestKit.Hex(gz.ByteArray), 11), "gzip header"
AssertEqual text, zl.UnCompressAs(gz.ByteArray, zfGZip, otString), "gzip round trip"
AssertEqual text, zl.UnCompressAs(gz.ByteArray).String, "gzip detected"

' zlib: the same stream as Compress writes; detected too.
bytes = zl.CompressAs(text, zfZLib, -1, otVariantByteArray)
AssertEqual TestKit.Hex(zl.Compress(text, -1, otVariantByteArray)), TestKit.Hex(bytes), _
  "zfZLib is the format of Compress"
AssertEqual text, zl.UnCompressAs(bytes, zfAuto, otString), "zlib detected"

' Raw deflate has no header to detect: it is read when named.
raw = zl.CompressAs(text, zfDeflate, 9, otVariantByteArray)
AssertEqual text, zl.UnCompressAs(raw, zfDeflate, otString), "raw deflate round trip"

' Two gzip members one after the other read as one stream.
plain = TestKit.Hex(gz.ByteArray) & " " & TestKit.Hex(zl.CompressAs("tail", zfGZip).ByteArray)
AssertEqual text & "tail", zl.UnCompressAs(TestKit.Bytes(plain), zfGZip, otString), "two members"

On Error Resume Next
x = zl.UnCompressAs(TestKit.Bytes(TestKit.Hex(gz.ByteArray) & " 41 42"), zfGZip)
AssertError &H8003FFFD, "Other bytes follow the end of the compressed data.", Source, "trailing bytes"
x = zl.UnCompressAs(TestKit.Bytes(Left(TestKit.Hex(gz.ByteArray), 30)))
AssertError &H8003FFFB, "The compressed data ends before the end of the stream.", Source, "cut short"
x = zl.UnCompressAs(raw, zfAuto)
AssertError &H8003FFFD, "The data is neither a zlib stream nor in the gzip format.", Source, _
  "raw deflate is not detected"
x = zl.UnCompressAs(bytes, zfGZip)
AssertError &H8003FFFD, "The data is not in the gzip format.", Source, "zlib read as gzip"
x = zl.CompressAs(text, zfAuto)
AssertError &H80070057, "Unknown format: compress as zfZLib (0), zfGZip (1) or zfDeflate (2).", _
  Source, "no detection when writing"
x = zl.CompressAs(text, zfGZip, 11)
AssertError &H80070057, "The compression level must be from -1 to 9.", Source, "level 11"
On Error GoTo 0
AssertEqual Empty, zl.UnCompressAs(Null), "a source of another type does nothing"

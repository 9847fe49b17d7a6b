' Reads the .gz files that Linux gzip made in the folder given and checks
' them against their plain text (see linux_gzip.sh).
Const zfGZip = 1, zfAuto = 3, otString = 2
Dim zl, folder, plain, packed, name
Set zl = CreateObject("Corvane.ZLib")
folder = WScript.Arguments(0)
Set plain = CreateObject("Corvane.ByteArray")
plain.ReadFrom folder & "\linux.txt"
For Each name In Array("linux.txt.gz", "fast.gz")
  Set packed = CreateObject("Corvane.ByteArray")
  packed.ReadFrom folder & "\" & name
  AssertEqual plain.HexString, zl.UnCompressAs(packed.ByteArray, zfAuto).HexString, name
Next
Set packed = CreateObject("Corvane.ByteArray")
packed.ReadFrom folder & "\two.gz"
AssertEqual plain.String & "second member" & Chr(10), _
  zl.UnCompressAs(packed.ByteArray, zfGZip, otString), "two members"

' The same files decompressed file to file, and the text gzipped file to file
' for gzip -t and zcat on the Linux side (linux_gzip.sh).
For Each name In Array("linux.txt.gz", "fast.gz", "two.gz")
  zl.UnCompressFile folder & "\" & name, folder & "\" & name & ".out"
  packed.ReadFrom folder & "\" & name & ".out"
  If name = "two.gz" Then
    AssertEqual plain.String & "second member" & Chr(10), packed.String, "file of two members"
  Else
    AssertEqual plain.HexString, packed.HexString, "file " & name
  End If
Next
zl.CompressFile folder & "\linux.txt", folder & "\corvane.txt.gz", zfGZip, 9

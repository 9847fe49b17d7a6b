' Converts a text file from one character set to another with
' Corvane.ByteArray: the bytes are read with one CharSet and written with
' another.
'
'   ./dev run examples/convert_charset.vbs [InFile FromCharSet OutFile ToCharSet]
'
' Without arguments it makes a UTF-8 sample file in a temporary folder of its
' own, converts it to koi8-r and to windows-1251, reads each result back and
' removes the folder again.
Option Explicit

Dim fso, args
Set fso = CreateObject("Scripting.FileSystemObject")
Set args = WScript.Arguments

If args.Count = 4 Then
  ConvertFile args(0), args(1), args(2), args(3)
ElseIf args.Count = 0 Then
  Demo
Else
  WScript.Echo "usage: convert_charset.vbs [InFile FromCharSet OutFile ToCharSet]"
  WScript.Quit 2
End If

' Reads InFile as text in FromCharSet and writes it to OutFile in ToCharSet.
' Returns the converted text.
Function ConvertFile(inFile, fromCharSet, outFile, toCharSet)
  Dim ba, text
  Set ba = CreateObject("Corvane.ByteArray")
  ba.ReadFrom inFile              ' the raw bytes
  ba.CharSet = fromCharSet
  text = ba.String                ' decoded with the source character set
  WScript.Echo "read    " & ba.Length & " bytes from " & fso.GetFileName(inFile) & _
               " as " & fromCharSet & ": " & ba.HexString
  ba.CharSet = toCharSet
  ba.String = text                ' encoded with the target character set
  ba.SaveAs outFile
  WScript.Echo "wrote   " & ba.Length & " bytes to " & fso.GetFileName(outFile) & _
               " as " & toCharSet & ": " & ba.HexString
  ConvertFile = text
End Function

' A ByteArray holding the bytes written in hex (two digits per byte).
Function BytesFromHex(hex)
  Dim ba, i
  Set ba = CreateObject("Corvane.ByteArray")
  ba.SetSize Len(hex) \ 2
  For i = 1 To ba.Length
    ba(i) = CLng("&H" & Mid(hex, 2 * i - 1, 2))
  Next
  Set BytesFromHex = ba
End Function

Sub Demo()
  Dim folder, source, sample, target, check, charSet, text, failures
  folder = fso.BuildPath(fso.GetSpecialFolder(2), "corvane-convert-" & fso.GetBaseName(fso.GetTempName))
  fso.CreateFolder folder
  WScript.Echo "working in " & folder

  ' "Privet, mir!" in Cyrillic letters, as UTF-8 bytes.
  Set sample = BytesFromHex("D09FD180D0B8D0B2D0B5D1822C20D0BCD0B8D18021")
  source = fso.BuildPath(folder, "sample-utf8.txt")
  sample.SaveAs source

  failures = 0
  For Each charSet In Array("koi8-r", "windows-1251")
    target = fso.BuildPath(folder, "sample-" & charSet & ".txt")
    text = ConvertFile(source, "utf-8", target, charSet)
    ' Read the result back with its own character set.
    Set check = CreateObject("Corvane.ByteArray")
    check.ReadFrom target
    check.CharSet = charSet
    If check.String = text And check.Length = Len(text) Then
      WScript.Echo "checked " & fso.GetFileName(target) & ": same text, one byte per character"
    Else
      WScript.Echo "MISMATCH in " & fso.GetFileName(target)
      failures = failures + 1
    End If
  Next

  fso.DeleteFolder folder, True
  WScript.Echo "removed " & folder
  If failures > 0 Then WScript.Quit 1
End Sub

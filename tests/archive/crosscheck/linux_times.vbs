' The DLL's side of the time checks of linux_tools.sh (JScript cannot read
' dates under Wine):
'   linux_times.vbs ARCHIVE LISTING
' writes "name<TAB>yyyy-mm-dd hh:nn:ss" of each entry's Modified.
Option Explicit
Dim zip, entry, text, ba

Function Two(n)
  Two = Right("0" & n, 2)
End Function

Function Stamp(d)
  Stamp = Year(d) & "-" & Two(Month(d)) & "-" & Two(Day(d)) & " " & _
          Two(Hour(d)) & ":" & Two(Minute(d)) & ":" & Two(Second(d))
End Function

Set zip = CreateObject("Corvane.ZipArchive")
zip.Open WScript.Arguments(0)
text = ""
For Each entry In zip
  text = text & entry.Name & vbTab & Stamp(entry.Modified) & vbLf
Next
zip.Close
Set ba = CreateObject("Corvane.ByteArray")
ba.CodePage = 65001
ba.String = text
ba.SaveAs WScript.Arguments(1)

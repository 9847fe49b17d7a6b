' WScript.Quit ends the script with its code even under On Error Resume Next.
On Error Resume Next
WScript.Echo "before"
WScript.Quit 7
WScript.Echo "after"

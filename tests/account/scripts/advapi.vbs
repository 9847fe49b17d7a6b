' Advapi as VBScript writers use it: the user name, reverting, and the
' described system errors. (Under Wine any logon succeeds with a token that
' impersonation refuses; on Windows a wrong password fails at the logon.)
Const Source = "Corvane.Advapi"
Dim adv, name, token

' The last error is a described system error with this number: the system's
' own text (its wording differs between systems) ends with a line break.
Sub AssertSystemError(number, what)
  Dim n, d, s
  n = Err.Number : d = Err.Description : s = Err.Source
  Err.Clear
  AssertEqual number, n, what & ": number"
  AssertEqual Source, s, what & ": source"
  AssertTrue Len(d) > 2 And Right(d, 2) = vbCrLf, what & ": system text """ & d & """"
End Sub

Set adv = CreateObject("Corvane.Advapi")
name = adv.UserName
AssertEqual "String", TypeName(name), "UserName type"
AssertTrue Len(name) > 0, "UserName is not empty"

On Error Resume Next
adv.RevertToSelf
AssertNoError "RevertToSelf without impersonation"
adv.ImpersonateLoggedOnUser 0
AssertSystemError &H80070006, "impersonating token 0"
token = adv.LogonUser("corvane-nobody", "wrong password")
If Err.Number = 0 Then
  AssertNoError "Wine's logon accepts everybody"
  AssertTrue token <> 0, "a token comes back"
  adv.ImpersonateLoggedOnUser token
  AssertSystemError &H80070006, "Wine refuses its logon token"
Else
  AssertSystemError &H8007052E, "wrong password"
End If
On Error GoTo 0
AssertEqual name, adv.UserName, "UserName after the failed impersonation"

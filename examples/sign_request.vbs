' Sign a web API request with HMAC-SHA256 and Base64, as many HTTP APIs ask.
' Linux (under Wine): ./dev run examples/sign_request.vbs
' Windows:            cscript sign_request.vbs
'
' The client and the server share a secret key (handed out as Base64 text).
' The client sends a SHA-256 digest of the body and signs one line of text
' made of the method, the path, the time and that digest; the server builds
' the same text, signs it with its copy of the key and compares.
Option Explicit

Dim secret, method, path, timestamp, body
Dim key, payload, contentHash, canonical, signature, check

secret = "c3VwZXItc2VjcmV0LWtleS1mb3ItdGhlLWRlbW8="
method = "POST"
path = "/v1/orders"
timestamp = "2026-12-14T12:00:00Z"   ' a real client takes the current UTC time
body = "{""item"":""caf" & Chr(233) & """,""quantity"":2}"

' 1. The key as bytes, straight from its Base64 text.
Set key = CreateObject("Corvane.ByteArray")
key.Base64String = secret
WScript.Echo "1. The key has " & key.Length & " bytes"

' 2. The body as UTF-8 bytes, and its SHA-256 digest as Base64.
Set payload = CreateObject("Corvane.ByteArray")
payload.CharSet = "utf-8"
payload.String = body
contentHash = payload.Digest("SHA-256").Base64String
WScript.Echo "2. x-content-sha256: " & contentHash

' 3. The text to sign, one field per line, and its HMAC-SHA256 as Base64.
Set canonical = CreateObject("Corvane.ByteArray")
canonical.CharSet = "utf-8"
canonical.String = method & vbLf & path & vbLf & timestamp & vbLf & contentHash
signature = canonical.HMAC("SHA-256", key).Base64String
WScript.Echo "3. Authorization: HMAC-SHA256 Credential=demo-client, Signature=" & signature

' 4. The server's side: the same text and key give the same signature; any
'    change to the body gives another one.
Set check = CreateObject("Corvane.ByteArray")
check.CharSet = "utf-8"
check.String = method & vbLf & path & vbLf & timestamp & vbLf & contentHash
If check.HMAC("sha256", key).Base64String <> signature Then
  Err.Raise vbObjectError + 1, "sign_request.vbs", "the server computed another signature"
End If
payload.String = Replace(body, "2}", "3}")
If payload.Digest("SHA-256").Base64String = contentHash Then
  Err.Raise vbObjectError + 2, "sign_request.vbs", "a changed body kept its digest"
End If
WScript.Echo "4. The server's check agrees; a changed body is caught"

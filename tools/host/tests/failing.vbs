' A check that fails: the test layer must report it (WILL_FAIL).
Set ba = CreateObject("Corvane.ByteArray")
ba.String = "AB"
AssertEqual "AC", ba.String, "deliberately wrong"

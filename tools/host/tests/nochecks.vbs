' No checks at all: the kit fails the test.
WScript.Echo "nothing checked"

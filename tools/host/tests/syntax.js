// A syntax error (line 3, column 9): nothing runs.
WScript.Echo("not reached");
var b = ;

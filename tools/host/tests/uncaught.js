// An error that nothing catches (line 4, column 5).
var ba = new ActiveXObject("Corvane.ByteArray");
ba.String = "AB";
    ba(3);
WScript.Echo("not reached");

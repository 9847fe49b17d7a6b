// The WScript object as JScript sees it; run with the arguments "one two" and 2.
assertEqual(2, WScript.Arguments.length, "Arguments.length");
assertEqual(2, WScript.Arguments.Count(), "Arguments.Count()");
assertEqual("one two", WScript.Arguments(0), "WScript.Arguments(0)");
assertEqual("2", WScript.Arguments.Item(1), "Arguments.Item(1)");
var seen = "";
for (var e = new Enumerator(WScript.Arguments); !e.atEnd(); e.moveNext()) seen += "[" + e.item() + "]";
assertEqual("[one two][2]", seen, "Enumerator over Arguments");
assertEqual("wscript.js", WScript.ScriptName, "ScriptName");
assertThrows(function () { WScript.Arguments(2); }, 0x800A0009, "Subscript out of range",
             "Arguments(2)");
WScript.Echo("echo", 1.5, true, null);
WScript.StdOut.WriteLine("\u00e9");

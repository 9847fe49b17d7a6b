// Kernel.Run from JScript: null leaves an argument out; outputs, exit code,
// UTF-8 text, the time-out and the arguments that are refused.
var k = new ActiveXObject("Corvane.Kernel");

var r = k.Run("cmd.exe /c echo out& echo err>&2& exit 4");
assertEqual(4, r.ExitCode, "exit code");
assertEqual("out\r\n", r.Output, "standard output");
assertEqual("err\r\n", r.ErrorOutput, "standard error");
assertEqual(false, r.TimedOut, "ended by itself");

// Input in UTF-8 through a program that writes it back.
r = k.Run("cmd.exe /c more", "caf\u00e9\r\nth\u00e9\r\n", null, null, 30000, 65001);
assertEqual("caf\u00e9\r\nth\u00e9\r\n", r.Output, "UTF-8 input and output");
assertBytes("63 61 66 C3 A9 0D 0A 74 68 C3 A9 0D 0A", r.OutputBytes, "", "UTF-8 bytes");

// A fraction of a millisecond is a time-out of 1 ms, not "no limit": ping
// would run for 30 s.
r = k.Run("cmd.exe /c ping -n 30 127.0.0.1 >nul", null, null, null, 0.4);
assertEqual(true, r.TimedOut, "0.4 ms timed out");
assertEqual(-1, r.ExitCode, "exit code after the time-out");

// An empty command line is refused as an invalid argument; a blank one and a
// time-out that is not a number (NaN) are refused the same way.
var empty = null;
try {
  k.Run("");
} catch (e) {
  empty = e;
}
assertTrue(empty !== null, "an empty command line fails");
assertEqual(0x80070057, empty.number >>> 0, "empty command line: number");
assertThrows(function () { k.Run("   "); }, 0x80070057, empty.description, "blank command line");
assertThrows(function () { k.Run("\t \t"); }, 0x80070057, empty.description, "tabs and blanks");
assertThrows(function () { k.Run("cmd.exe /c exit 0", null, null, null, NaN); }, 0x80070057,
             empty.description, "NaN time-out");

var failure = null;
try {
  k.Run("corvane-no-such-program.exe");
} catch (e) {
  failure = e;
}
assertTrue(failure !== null, "a missing program fails");
assertEqual(0x80070002, failure.number >>> 0, "missing program: number");
assertTrue(failure.description.length > 0, "missing program: the system's text");

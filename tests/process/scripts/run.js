// Kernel.Run from JScript: null leaves an argument out; outputs, exit code,
// UTF-8 text and the time-out.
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

r = k.Run("cmd.exe /c echo begun& ping -n 60 127.0.0.1 >nul", null, null, null, 1500);
assertEqual(true, r.TimedOut, "timed out");
assertEqual("begun\r\n", r.Output, "output before the time-out");

var failure = null;
try {
  k.Run("corvane-no-such-program.exe");
} catch (e) {
  failure = e;
}
assertTrue(failure !== null, "a missing program fails");
assertEqual(0x80070002, failure.number >>> 0, "missing program: number");
assertTrue(failure.description.length > 0, "missing program: the system's text");

// Kernel from JScript: null stands for an omitted string, the environment
// round-trips through EnvironmentStrings, counters and errors.
var k = new ActiveXObject("Corvane.Kernel");

var p = k.CreateProcess(null, "cmd.exe /c exit 5", false, 0, null, null, 0);
k.WaitForSingleObject(p.Handle, -1);
assertEqual(5, p.ExitCode, "exit code through JScript");
k.CloseHandle(p.PrimaryThread.Handle);
k.CloseHandle(p.Handle);

// The flag of the extended startup record is refused before the system is
// called, with the bare invalid-parameter error.
assertThrows(function () {
  k.CreateProcess(null, "cmd.exe /c exit 0", false, 0x80000);
}, 0x80070057, "", "CreationFlags with 0x80000");

var entries = k.EnvironmentStrings.split("\r\n");
assertTrue(entries.length > 1, "several environment entries");
for (var i = 0; i < entries.length; i++) {
  assertTrue(entries[i].indexOf("=") >= 0, "entry " + i + " holds name=value");
}
// The child sees the edited block: it exits with the value of the variable.
var env = k.EnvironmentStrings + "\r\nCORVANE_CODE=9";
var q = k.CreateProcess(null, "cmd.exe /c exit %CORVANE_CODE%", false, 0, env, null, 0);
k.WaitForSingleObject(q.Handle, 30000);
assertEqual(9, q.ExitCode, "the child read the variable handed to it");
k.CloseHandle(q.PrimaryThread.Handle);
k.CloseHandle(q.Handle);

assertEqual("", k.EnvironmentVariables("CORVANE_NOT_DEFINED"), "undefined variable");
assertTrue(k.hrFrequency > 0, "counter frequency");
var seconds = k.hrTimeCounter(1.0);
var milliseconds = k.hrTimeCounter();
assertTrue(seconds > 0, "seconds");
assertTrue(seconds * 1000 <= milliseconds && milliseconds < seconds * 1000 + 60000,
           "hrTimeCounter without Mult gives milliseconds");

var closeError = 0;
try {
  k.CloseHandle(0x7FFFFF00);
} catch (e) {
  closeError = e.number >>> 0;
}
assertEqual(0x80070006, closeError, "closing a handle that is not open");

// Assertion kit for JScript tests. The host runs it before each test script
// (corvhost --kit) and calls KitDone after it; tests/scripts/README.md
// describes the checks. The first failed check ends the test with exit code 1.

var KitChecks = 0;

function kitFail(what, message) {
  WScript.StdErr.WriteLine("FAIL: " + what + ": " + message);
  WScript.Quit(1);
}

function KitDone() {
  if (KitChecks === 0) kitFail("kit", "the script made no checks");
  WScript.Echo("PASS: " + KitChecks + " checks");
}

// A value as a message shows it: strings quoted, the type named.
function kitShow(value) {
  if (value === undefined) return "undefined (Empty)";
  if (value === null) return "null";
  if (typeof value == "string") return '"' + value + '"';
  if (typeof value == "object") return "an object";
  return String(value) + " (" + typeof value + ")";
}

// A 32-bit error code as hex text (error numbers arrive signed).
function kitHex(number) {
  return "0x" + (number >>> 0).toString(16).toUpperCase();
}

// Hex text in TestKit.Hex's form: upper case, one blank between bytes.
function kitNormalHex(hex) {
  return hex.replace(/\s+/g, "").toUpperCase().replace(/(..)(?!$)/g, "$1 ");
}

// Strict equality: 1 is not "1", and undefined (Empty) is not null.
function assertEqual(expected, actual, what) {
  KitChecks++;
  if (expected !== actual) {
    kitFail(what, "expected " + kitShow(expected) + ", got " + kitShow(actual));
  }
}

function assertTrue(condition, what) {
  KitChecks++;
  if (condition !== true) kitFail(what, "expected true, got " + kitShow(condition));
}

// JScript cannot hold a byte array: the member of object that gives one
// ("" for the default member) is read by TestKit and compared as hex text.
function assertBytes(hex, object, member, what) {
  KitChecks++;
  var expected = kitNormalHex(hex);
  var actual;
  try {
    actual = TestKit.GetBytes(object, member);
  } catch (e) {
    kitFail(what, "expected bytes [" + expected + "], reading " + member + " raised " +
            kitHex(e.number) + ' "' + e.description + '"');
  }
  if (actual !== expected) kitFail(what, "expected bytes [" + expected + "], got [" + actual + "]");
}

// action() must throw the error with this number and description. (JScript
// errors carry no source.)
function assertThrows(action, number, description, what) {
  KitChecks++;
  try {
    action();
  } catch (e) {
    if ((e.number >>> 0) !== (number >>> 0)) {
      kitFail(what, "expected error " + kitHex(number) + ", got " + kitHex(e.number) + ' "' +
              e.description + '"');
    }
    if (e.description !== description) {
      kitFail(what, 'expected description "' + description + '", got "' + e.description + '"');
    }
    return;
  }
  kitFail(what, "expected error " + kitHex(number) + ", but no error was raised");
}

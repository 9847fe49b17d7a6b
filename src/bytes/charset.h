// Character-set resolution for ByteArray.CharSet, shared with tests.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace corvane {

// The code page that a character-set name stands for: the whole string (a
// NUL inside it makes it no name) in the ANSI code page, compared with the
// name table by the system's case-insensitive comparison; fallback when no
// name is equal.
LONG CodePageFromName(BSTR name, LONG fallback);

// The code page for a value given to CharSet: numbers as 32-bit integers
// (-2 gives fallback), strings by name, references to variants followed, and
// every other type by its text; fallback when nothing resolves.
LONG CodePageFromCharSet(const VARIANT* value, LONG fallback);

}  // namespace corvane

// The one write call through which the LogFile object stores its lines and
// headers, with a seam through which tests replace it (the test programs
// link the library's code directly; the DLL exports nothing of this).
#pragma once

#include <windows.h>

namespace corvane::log {

// WriteFile of size bytes at the file's end, no overlapped I/O.
BOOL WriteToFile(HANDLE file, const void* data, DWORD size, DWORD* written);

// Test seam: a replacement for the system's write (null restores it), so a
// test can make a write store less than it was given, as a full volume does.
using FileWriteForTest = BOOL (*)(HANDLE file, const void* data, DWORD size, DWORD* written);
void SetFileWriteForTest(FileWriteForTest write);

}  // namespace corvane::log

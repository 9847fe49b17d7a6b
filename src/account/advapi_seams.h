// Test seams of the Advapi object. The Wine-side tests link the library's
// code statically and reach these directly; the DLL exports none of them.
// (The wiping of the password's copy is observed through AnsiText's seam,
// frame/ansi.h.)
#pragma once

#include <windows.h>

namespace corvane {

// The signature of LogonUserA.
using LogonFunction = BOOL(WINAPI*)(LPCSTR user, LPCSTR domain, LPCSTR password, DWORD type,
                                    DWORD provider, PHANDLE token);
// Makes LogonUser call fn in place of the system's LogonUserA; null restores
// the system's function.
void SetLogonFunctionForTest(LogonFunction fn);

}  // namespace corvane

// Test seams of the Advapi object. The Wine-side tests link the library's
// code statically and reach these directly; the DLL exports none of them.
#pragma once

#include <windows.h>

namespace corvane {

// The signature of LogonUserW.
using LogonFunction = BOOL(WINAPI*)(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD type,
                                    DWORD provider, PHANDLE token);
// Makes LogonUser call fn in place of the system's LogonUserW; null restores
// the system's function.
void SetLogonFunctionForTest(LogonFunction fn);

}  // namespace corvane

// Test seams of the Advapi object. The Wine-side tests link the library's
// code statically and reach these directly; the DLL exports none of them.
#pragma once

#include <windows.h>

#include <cstddef>

namespace corvane::advapi_seams {

// The signature of LogonUserA.
using LogonFunction = BOOL(WINAPI*)(LPCSTR user, LPCSTR domain, LPCSTR password, DWORD type,
                                    DWORD provider, PHANDLE token);
// Makes LogonUser call fn in place of the system's LogonUserA; null restores
// the system's function.
void SetLogonFunction(LogonFunction fn);

// Called with the password's ANSI buffer (size bytes) right before the
// buffer is freed, after it has been wiped; null removes the observer.
using PasswordReleaseObserver = void (*)(const char* buffer, std::size_t size);
void SetPasswordReleaseObserver(PasswordReleaseObserver fn);

}  // namespace corvane::advapi_seams

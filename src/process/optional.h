// Kernel functions that only the NT family offers, looked up by name once
// when the host process loads the library. Members that need a missing one
// fail with the NT-only failure and make no system call.
#pragma once

#include <windows.h>

namespace corvane {

struct OptionalKernelFunctions {
  HMODULE module;
  BOOL(WINAPI* SwitchToThread)();
  BOOL(WINAPI* GetProcessTimes)(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);
  BOOL(WINAPI* GetThreadTimes)(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);
  BOOL(WINAPI* SetProcessAffinityMask)(HANDLE, DWORD_PTR);
  BOOL(WINAPI* GetProcessPriorityBoost)(HANDLE, BOOL*);
  BOOL(WINAPI* SetProcessPriorityBoost)(HANDLE, BOOL);
  BOOL(WINAPI* GetThreadPriorityBoost)(HANDLE, BOOL*);
  BOOL(WINAPI* SetThreadPriorityBoost)(HANDLE, BOOL);
  BOOL(WINAPI* GetProcessWorkingSetSize)(HANDLE, SIZE_T*, SIZE_T*);
  BOOL(WINAPI* SetProcessWorkingSetSize)(HANDLE, SIZE_T, SIZE_T);
};

// The process-wide table: filled at process attach, only read afterwards.
const OptionalKernelFunctions& Kernel32();

// Fills the table. The module entry point calls it first at process attach;
// it never fails (missing names stay null).
void LoadOptionalKernelFunctions();

// For tests of the NT-only failure: the table to edit. Not reachable from
// the library's interfaces.
OptionalKernelFunctions& OptionalKernelFunctionsForTesting();

// The NT-only failure: the fixed description with class clsid as source, and
// 0x80040003.
HRESULT NtOnlyFailure(REFCLSID clsid);

}  // namespace corvane

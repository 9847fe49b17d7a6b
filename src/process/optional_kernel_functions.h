// Kernel functions that only the NT family offers, looked up by name once
// when the host process loads the library. Members that need a missing one
// fail with the NT-only failure (frame/errors.h) and make no system call.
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

// Fills the table. It is listed among the actions that run at process
// attach (frame/classtable.cpp); it never fails (missing names stay null).
void LoadOptionalKernelFunctions();

// Test seam: replaces the table (tests of the NT-only failure empty some of
// its entries). Not reachable from the library's interfaces.
void SetOptionalKernelFunctionsForTest(const OptionalKernelFunctions& table);

}  // namespace corvane

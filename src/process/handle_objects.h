// What the Kernel, Process and Thread objects share: the PROCESS_INFORMATION
// record that each Process and Thread object holds, handle values as 32-bit
// integers, the times and the priority boost of a handle, and creating
// Process and Thread objects from a record.
#pragma once

#include <windows.h>

#include "Corvane.h"

namespace corvane {

// The pseudo-handles and ids of the calling process and thread.
PROCESS_INFORMATION CurrentProcessInformation();

// Handles cross the interface as signed 32-bit integers: truncated on the
// way out, sign-extended on the way back.
HANDLE HandleFromLong(LONG value);
LONG LongFromHandle(HANDLE handle);

// A FILETIME as a DATE: 0.0 for zero, durations in days below high half
// 73365, points in time (UTC, whole seconds) from there. False when the
// calendar conversion fails.
bool FileTimeToDate(const FILETIME& time, DATE* result);

// One of the four times (1 creation, 2 exit, 3 kernel, 4 user) that times
// reads for handle, as a DATE. times is the optional GetProcessTimes or
// GetThreadTimes: when it is missing, the NT-only failure with clsid.
using TimesFunction = BOOL(WINAPI*)(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);
HRESULT ReadTimeOf(TimesFunction times, HANDLE handle, REFCLSID clsid, LONG selector, DATE* result);

// The PriorityBoost property of a process or thread handle: True while the
// system may boost it. get and set are the optional Get/SetProcessPriorityBoost
// or Get/SetThreadPriorityBoost: when missing, the NT-only failure with clsid.
using BoostGetter = BOOL(WINAPI*)(HANDLE, BOOL*);
using BoostSetter = BOOL(WINAPI*)(HANDLE, BOOL);
HRESULT ReadPriorityBoost(BoostGetter get, HANDLE handle, REFCLSID clsid, VARIANT_BOOL* result);
HRESULT WritePriorityBoost(BoostSetter set, HANDLE handle, REFCLSID clsid, VARIANT_BOOL value);

// New objects holding a copy of record, with one reference for the caller.
HRESULT CreateProcessObject(const PROCESS_INFORMATION& record, IProcess** out);
HRESULT CreateThreadObject(const PROCESS_INFORMATION& record, IThread** out);

}  // namespace corvane

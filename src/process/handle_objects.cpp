/*
 * Shared helpers for the Process and Thread objects. ReadTimeOf fetches all four FILETIMEs through
 * an optional times function, picks one by selector and converts it with FileTimeToDate. The
 * priority-boost pair inverts the system's "boost disabled" flag into the interface's "boost
 * allowed" value. Each helper reports the NT-only failure when its function pointer is null,
 * before it checks any output pointer.
 */
#include "process/handle_objects.h"

#include <cstdint>

#include "frame/errors.h"
#include "process/portable/filetime.h"
#include "process/portable/handles.h"

namespace corvane {

PROCESS_INFORMATION CurrentProcessInformation() {
  PROCESS_INFORMATION record;
  record.hProcess = GetCurrentProcess();
  record.hThread = GetCurrentThread();
  record.dwProcessId = GetCurrentProcessId();
  record.dwThreadId = GetCurrentThreadId();
  return record;
}

HANDLE HandleFromLong(LONG value) { return reinterpret_cast<HANDLE>(HandleBitsFromLong(value)); }

LONG LongFromHandle(HANDLE handle) {
  return LongFromHandleBits(reinterpret_cast<std::intptr_t>(handle));
}

bool FileTimeToDate(const FILETIME& time, DATE* result) {
  // Zero and durations are converted without the calendar; only points in time take the SYSTEMTIME
  // route.
  switch (ClassifyFileTime(time.dwLowDateTime, time.dwHighDateTime)) {
    case FileTimeKind::Zero:
      *result = 0.0;
      return true;
    case FileTimeKind::Duration:
      *result = FileTimeDurationDays(time.dwLowDateTime, time.dwHighDateTime);
      return true;
    case FileTimeKind::PointInTime:
      break;
  }
  SYSTEMTIME calendar;
  // On failure *result is left untouched and the system's last error stays set for the caller's
  // LastErrorResult.
  if (!FileTimeToSystemTime(&time, &calendar)) return false;
  // DATE values keep whole seconds; not every runtime drops the fraction.
  calendar.wMilliseconds = 0;
  DATE date = 0.0;
  if (!SystemTimeToVariantTime(&calendar, &date)) return false;
  *result = date;
  return true;
}

HRESULT ReadTimeOf(TimesFunction times, HANDLE handle, REFCLSID clsid, LONG selector,
                   DATE* result) {
  if (!times) return NtOnlyFailure(clsid);
  if (!result) return E_POINTER;
  // selector 1..4 indexes value[selector - 1]; for example 3 picks value[2], the kernel time.
  if (selector < 1 || selector > 4) return E_INVALIDARG;
  FILETIME value[4];
  if (!times(handle, &value[0], &value[1], &value[2], &value[3])) return LastErrorResult();
  if (!FileTimeToDate(value[selector - 1], result)) return LastErrorResult();
  return S_OK;
}

HRESULT ReadPriorityBoost(BoostGetter get, HANDLE handle, REFCLSID clsid, VARIANT_BOOL* result) {
  if (!get) return NtOnlyFailure(clsid);
  if (!result) return E_POINTER;
  BOOL disabled = FALSE;
  if (!get(handle, &disabled)) return LastErrorResult();
  *result = disabled ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT WritePriorityBoost(BoostSetter set, HANDLE handle, REFCLSID clsid, VARIANT_BOOL value) {
  if (!set) return NtOnlyFailure(clsid);
  // True enables boosting: the system is told not to disable it.
  if (!set(handle, value ? FALSE : TRUE)) return LastErrorResult();
  return S_OK;
}

}  // namespace corvane

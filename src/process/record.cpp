/*
 * Gives the running process's own process record, maps handles to and from LONG values through the
 * bits helpers, turns a FILETIME into an OLE DATE, and reads one of a handle's four times as a
 * DATE through a caller-supplied function.
 */
#include "process/record.h"

#include <cstdint>

#include "frame/errors.h"
#include "process/optional.h"
#include "process/portable/filetime.h"
#include "process/portable/handles.h"

namespace corvane {

PROCESS_INFORMATION CurrentProcessInformation() {
  PROCESS_INFORMATION record;
  // These calls give pseudo-handles that stand for the caller, so the record holds nothing to
  // close.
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
  // Zero and duration values are answered without the system; only a point in time reaches the
  // calendar conversion.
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
  // The selector picks value[selector - 1]: selector 3, for example, reads the third time the
  // function wrote.
  if (selector < 1 || selector > 4) return E_INVALIDARG;
  FILETIME value[4];
  if (!times(handle, &value[0], &value[1], &value[2], &value[3])) return LastErrorResult();
  if (!FileTimeToDate(value[selector - 1], result)) return LastErrorResult();
  return S_OK;
}

HRESULT FailWithLastError(REFCLSID clsid, const char* message) {
  // Read before RaiseErrorInfo runs, so the code reported is that of the failed call and not one
  // left by the error report.
  const DWORD code = GetLastError();
  RaiseErrorInfo(clsid, message);
  return SystemErrorResult(code);
}

}  // namespace corvane

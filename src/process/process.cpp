/*
 * Implements the Process members that HandleView leaves out, each acting on record_.hProcess and
 * turning a failed system call into an error result. Members that need a function looked up at
 * load time read the Kernel32() table first and return NtOnlyFailure when that entry is null,
 * before any system call. The working-set properties share one getter and one setter, chosen by
 * Limit.
 */
#include "process/process.h"

#include "frame/classes.h"
#include "process/optional_kernel_functions.h"
#include "process/process_failures.h"
#include "process/portable/handles.h"
#include "process/handle_objects.h"

namespace corvane {

HRESULT CreateProcessInstance(IUnknown* outer, REFIID iid, void** out) {
  return Process::Create(outer, iid, out);
}

HRESULT CreateProcessObject(const PROCESS_INFORMATION& record, IProcess** out) {
  return Process::Make(record, out);
}

STDMETHODIMP Process::get_PrimaryThread(IThread** result) {
  if (!result) return E_POINTER;
  // Builds the Thread object from the same record_ this object views.
  return CreateThreadObject(record_, result);
}

HRESULT Process::ReportSystemErrorCode(DWORD code) { return ReportSystemError(code); }

STDMETHODIMP Process::get_PriorityClass(LONG* result) {
  if (!result) return E_POINTER;
  const DWORD priority = GetPriorityClass(record_.hProcess);
  // No priority class is 0, so GetPriorityClass reports failure by returning 0.
  if (priority == 0) return LastErrorResult();
  *result = static_cast<LONG>(priority);
  return S_OK;
}

STDMETHODIMP Process::put_PriorityClass(LONG value) {
  if (!SetPriorityClass(record_.hProcess, static_cast<DWORD>(value))) return LastErrorResult();
  return S_OK;
}

STDMETHODIMP Process::get_ExitCode(LONG* result) {
  if (!result) return E_POINTER;
  DWORD code = 0;
  if (!GetExitCodeProcess(record_.hProcess, &code)) return LastErrorResult();
  *result = static_cast<LONG>(code);
  return S_OK;
}

STDMETHODIMP Process::get_AffinityMask(LONG* result) {
  if (!result) return E_POINTER;
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(record_.hProcess, &process, &system)) return LastErrorResult();
  *result = static_cast<LONG>(static_cast<DWORD>(process));
  return S_OK;
}

STDMETHODIMP Process::put_AffinityMask(LONG value) {
  const auto set = Kernel32().SetProcessAffinityMask;
  if (!set) return NtOnlyFailure();
  // The value is read as unsigned 32-bit, so -1 sets the mask 0xFFFFFFFF.
  if (!set(record_.hProcess, static_cast<DWORD_PTR>(static_cast<DWORD>(value)))) {
    return FailWithLastError(process_failures::kAffinityNotSet);
  }
  return S_OK;
}

STDMETHODIMP Process::Terminate(LONG exitCode) {
  if (!TerminateProcess(record_.hProcess, static_cast<UINT>(exitCode))) return LastErrorResult();
  return S_OK;
}

HRESULT Process::GetWorkingSetLimit(Limit which, LONG* result) {
  const auto get = Kernel32().GetProcessWorkingSetSize;
  // The table is checked before result, so a missing function is reported even when result is
  // null.
  if (!get) return NtOnlyFailure();
  if (!result) return E_POINTER;
  SIZE_T minimum = 0, maximum = 0;
  if (!get(record_.hProcess, &minimum, &maximum)) return ReportSystemErrorCode(GetLastError());
  *result = LongFromSize(which == Limit::Minimum ? minimum : maximum);
  return S_OK;
}

HRESULT Process::PutWorkingSetLimit(Limit which, LONG value) {
  const auto get = Kernel32().GetProcessWorkingSetSize;
  const auto set = Kernel32().SetProcessWorkingSetSize;
  if (!get || !set) return NtOnlyFailure();
  SIZE_T minimum = 0, maximum = 0;
  // The current pair is read first because the setter takes both limits together.
  if (!get(record_.hProcess, &minimum, &maximum)) return ReportSystemErrorCode(GetLastError());
  // Both limits are set at once: the other one keeps its current value.
  (which == Limit::Minimum ? minimum : maximum) = SizeFromLong(value);
  if (!set(record_.hProcess, minimum, maximum)) return ReportSystemErrorCode(GetLastError());
  return S_OK;
}

STDMETHODIMP Process::get_MinimumWorkingSetSize(LONG* result) {
  return GetWorkingSetLimit(Limit::Minimum, result);
}
STDMETHODIMP Process::put_MinimumWorkingSetSize(LONG value) {
  return PutWorkingSetLimit(Limit::Minimum, value);
}
STDMETHODIMP Process::get_MaximumWorkingSetSize(LONG* result) {
  return GetWorkingSetLimit(Limit::Maximum, result);
}
STDMETHODIMP Process::put_MaximumWorkingSetSize(LONG value) {
  return PutWorkingSetLimit(Limit::Maximum, value);
}

}  // namespace corvane

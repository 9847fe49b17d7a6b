/*
 * Exposes one thread through the Thread object. The two factory functions make an instance either
 * empty or from a PROCESS_INFORMATION record, and each member calls the matching system function
 * on record_.hThread. System failures come back as the HRESULT of the last error, except a failed
 * exit-code read, which reports the thread_failures::kNoExitCode row. get_Process hands the same
 * record to the process object.
 */
#include "process/thread.h"

#include "frame/classes.h"
#include "process/optional_kernel_functions.h"
#include "process/process_failures.h"
#include "process/handle_objects.h"

namespace corvane {

HRESULT CreateThreadInstance(IUnknown* outer, REFIID iid, void** out) {
  return Thread::Create(outer, iid, out);
}

HRESULT CreateThreadObject(const PROCESS_INFORMATION& record, IThread** out) {
  return Thread::Make(record, out);
}

STDMETHODIMP Thread::get_Process(IProcess** result) {
  if (!result) return E_POINTER;
  return CreateProcessObject(record_, result);
}

STDMETHODIMP Thread::get_Priority(LONG* result) {
  if (!result) return E_POINTER;
  const int priority = GetThreadPriority(record_.hThread);
  // GetThreadPriority reports failure as THREAD_PRIORITY_ERROR_RETURN instead of a priority, and
  // *result is then left as the caller set it.
  if (priority == THREAD_PRIORITY_ERROR_RETURN) return LastErrorResult();
  *result = static_cast<LONG>(priority);
  return S_OK;
}

STDMETHODIMP Thread::put_Priority(LONG value) {
  if (!SetThreadPriority(record_.hThread, static_cast<int>(value))) return LastErrorResult();
  return S_OK;
}

// Both return the suspend count as it was; the result is written even when
// the system fails (-1).
STDMETHODIMP Thread::ResumeThread(LONG* result) {
  if (!result) return E_POINTER;
  const DWORD previous = ::ResumeThread(record_.hThread);
  const HRESULT hr = previous == static_cast<DWORD>(-1) ? LastErrorResult() : S_OK;
  *result = static_cast<LONG>(previous);
  return hr;
}

STDMETHODIMP Thread::SuspendThread(LONG* result) {
  if (!result) return E_POINTER;
  const DWORD previous = ::SuspendThread(record_.hThread);
  const HRESULT hr = previous == static_cast<DWORD>(-1) ? LastErrorResult() : S_OK;
  *result = static_cast<LONG>(previous);
  return hr;
}

STDMETHODIMP Thread::Terminate(LONG exitCode) {
  // A negative code round-trips: -1 is passed as 0xFFFFFFFF, and get_ExitCode casts it back to -1.
  if (!TerminateThread(record_.hThread, static_cast<DWORD>(exitCode))) return LastErrorResult();
  return S_OK;
}

STDMETHODIMP Thread::get_ExitCode(LONG* result) {
  if (!result) return E_POINTER;
  DWORD code = 0;
  // A thread that is still running reads as STILL_ACTIVE (259) with success, so it looks the same
  // as a thread that exited with 259.
  if (!GetExitCodeThread(record_.hThread, &code)) {
    return FailWithLastError(thread_failures::kNoExitCode);
  }
  *result = static_cast<LONG>(code);
  return S_OK;
}

}  // namespace corvane

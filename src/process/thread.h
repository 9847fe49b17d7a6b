// The Thread object: a thin view of one thread handle and id (and its
// process's, process/handle_view.h) with times, priority, boost, suspension,
// exit code and termination.
#pragma once

#include "Corvane.h"
#include "process/handle_view.h"

namespace corvane {

// IThread plus the operation that other parts of the library call.
struct IThreadInternal : IThread {
  // One of the four thread times as a DATE: 1 creation, 2 exit, 3 kernel,
  // 4 user.
  virtual HRESULT STDMETHODCALLTYPE ReadTime(LONG selector, DATE* result) = 0;
};

class Thread final : public HandleView<Thread, IThreadInternal> {
 public:
  static const CLSID& Clsid() { return CLSID_Thread; }
  static const IID& Iid() { return IID_IThread; }
  static constexpr HandleKind kKind = {
      &PROCESS_INFORMATION::hThread, &PROCESS_INFORMATION::dwThreadId,
      &OptionalKernelFunctions::GetThreadTimes, &OptionalKernelFunctions::GetThreadPriorityBoost,
      &OptionalKernelFunctions::SetThreadPriorityBoost};

  // IThread (Handle, ID, PriorityBoost and the times: HandleView)
  STDMETHODIMP get_Process(IProcess** result) override;
  STDMETHODIMP get_Priority(LONG* result) override;
  STDMETHODIMP put_Priority(LONG value) override;
  STDMETHODIMP ResumeThread(LONG* result) override;
  STDMETHODIMP SuspendThread(LONG* result) override;
  STDMETHODIMP Terminate(LONG exitCode) override;
  STDMETHODIMP get_ExitCode(LONG* result) override;

 private:
  friend class ComObject<Thread, IThreadInternal>;
  Thread() = default;
};

}  // namespace corvane

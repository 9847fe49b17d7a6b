// The Thread object: a thin view of one thread handle and id (and its
// process's) with times, priority, boost, suspension, exit code and
// termination. It never closes or duplicates its handles.
#pragma once

#include "Corvane.h"
#include "frame/comobject.h"

namespace corvane {

// IThread plus the operation that other parts of the library call.
struct IThreadInternal : IThread {
  // One of the four thread times as a DATE: 1 creation, 2 exit, 3 kernel,
  // 4 user.
  virtual HRESULT STDMETHODCALLTYPE ReadTime(LONG selector, DATE* result) = 0;
};

class Thread final : public ComObject<Thread, IThreadInternal> {
 public:
  static const CLSID& Clsid() { return CLSID_Thread; }
  static const IID& Iid() { return IID_IThread; }

  // IThread
  STDMETHODIMP get_Handle(LONG* result) override;
  STDMETHODIMP get_Process(IProcess** result) override;
  STDMETHODIMP get_ID(LONG* result) override;
  STDMETHODIMP get_PriorityBoost(VARIANT_BOOL* result) override;
  STDMETHODIMP put_PriorityBoost(VARIANT_BOOL value) override;
  STDMETHODIMP get_Priority(LONG* result) override;
  STDMETHODIMP put_Priority(LONG value) override;
  STDMETHODIMP get_CreationTime(DATE* result) override;
  STDMETHODIMP get_ExitTime(DATE* result) override;
  STDMETHODIMP get_KernelTime(DATE* result) override;
  STDMETHODIMP get_UserTime(DATE* result) override;
  STDMETHODIMP ResumeThread(LONG* result) override;
  STDMETHODIMP SuspendThread(LONG* result) override;
  STDMETHODIMP Terminate(LONG exitCode) override;
  STDMETHODIMP get_ExitCode(LONG* result) override;

  // Class-internal operation
  HRESULT STDMETHODCALLTYPE ReadTime(LONG selector, DATE* result) override;

 private:
  friend class ComObject<Thread, IThreadInternal>;
  friend HRESULT CreateThreadObject(const PROCESS_INFORMATION& record, IThread** out);
  Thread();

  PROCESS_INFORMATION record_;
};

}  // namespace corvane

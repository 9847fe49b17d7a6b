// The Process object: a thin view of one process handle and id (and one
// thread of it, process/handle_view.h) with times, priority class, boost,
// affinity, working set, exit code and termination.
#pragma once

#include "Corvane.h"
#include "process/handle_view.h"

namespace corvane {

// IProcess plus the operations that other parts of the library call.
struct IProcessInternal : IProcess {
  // One of the four process times as a DATE: 1 creation, 2 exit, 3 kernel,
  // 4 user.
  virtual HRESULT STDMETHODCALLTYPE ReadTime(LONG selector, DATE* result) = 0;
  // The described system error with the Process class as source (the
  // frame's ReportSystemError of this class, as an operation of the object).
  virtual HRESULT STDMETHODCALLTYPE ReportSystemErrorCode(DWORD code) = 0;
};

class Process final : public HandleView<Process, IProcessInternal> {
 public:
  static const CLSID& Clsid() { return CLSID_Process; }
  static const IID& Iid() { return IID_IProcess; }
  static constexpr HandleKind kKind = {
      &PROCESS_INFORMATION::hProcess, &PROCESS_INFORMATION::dwProcessId,
      &OptionalKernelFunctions::GetProcessTimes, &OptionalKernelFunctions::GetProcessPriorityBoost,
      &OptionalKernelFunctions::SetProcessPriorityBoost};

  // IProcess (Handle, ID, PriorityBoost and the times: HandleView)
  STDMETHODIMP get_PrimaryThread(IThread** result) override;
  STDMETHODIMP get_PriorityClass(LONG* result) override;
  STDMETHODIMP put_PriorityClass(LONG value) override;
  STDMETHODIMP get_ExitCode(LONG* result) override;
  STDMETHODIMP get_AffinityMask(LONG* result) override;
  STDMETHODIMP put_AffinityMask(LONG value) override;
  STDMETHODIMP Terminate(LONG exitCode) override;
  STDMETHODIMP get_MinimumWorkingSetSize(LONG* result) override;
  STDMETHODIMP put_MinimumWorkingSetSize(LONG value) override;
  STDMETHODIMP get_MaximumWorkingSetSize(LONG* result) override;
  STDMETHODIMP put_MaximumWorkingSetSize(LONG value) override;

  // Class-internal operation (ReadTime: HandleView)
  HRESULT STDMETHODCALLTYPE ReportSystemErrorCode(DWORD code) override;

 private:
  friend class ComObject<Process, IProcessInternal>;
  Process() = default;

  enum class Limit { Minimum, Maximum };
  HRESULT GetWorkingSetLimit(Limit which, LONG* result);
  HRESULT PutWorkingSetLimit(Limit which, LONG value);
};

}  // namespace corvane

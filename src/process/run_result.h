// The result of Kernel.Run: the program's exit code, its two outputs as text
// and as bytes, whether the time-out ended it, whether output was cut, and
// how long it ran. Made only by Kernel.Run; it reports as the Kernel class.
#pragma once

#include "Corvane.h"
#include "frame/comobject.h"
#include "process/run_program.h"

namespace corvane {

class RunResult final : public ComObject<RunResult, IRunResult> {
 public:
  static const CLSID& Clsid() { return CLSID_Kernel; }
  static const IID& Iid() { return IID_IRunResult; }

  // A new result holding outcome, whose text is in codePage.
  static HRESULT Make(RunOutcome&& outcome, LONG codePage, IRunResult** out);

  // IRunResult
  STDMETHODIMP get_Output(BSTR* result) override;
  STDMETHODIMP get_ExitCode(LONG* result) override;
  STDMETHODIMP get_ErrorOutput(BSTR* result) override;
  STDMETHODIMP get_TimedOut(VARIANT_BOOL* result) override;
  STDMETHODIMP get_Truncated(VARIANT_BOOL* result) override;
  STDMETHODIMP get_Elapsed(double* result) override;
  STDMETHODIMP get_OutputBytes(IByteArray** result) override;
  STDMETHODIMP get_ErrorBytes(IByteArray** result) override;

 private:
  friend class ComObject<RunResult, IRunResult>;
  RunResult() = default;

  HRESULT Text(const std::string& bytes, BSTR* result) const;
  HRESULT Bytes(const std::string& bytes, IByteArray** result) const;

  RunOutcome outcome_;
  LONG codePage_ = 0;
};

}  // namespace corvane

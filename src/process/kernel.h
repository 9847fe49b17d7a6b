// The Kernel object: starting processes, waiting on and closing handles,
// pausing and yielding, the environment, folders, computer name, command
// line, tick count and high-resolution counter, and Process and Thread
// objects for the calling process and thread.
#pragma once

#include "Corvane.h"
#include "frame/comobject.h"

namespace corvane {

class Kernel final : public ComObject<Kernel, IKernel2> {
 public:
  static const CLSID& Clsid() { return CLSID_Kernel; }
  static const IID& Iid() { return IID_IKernel2; }
  // IKernel2 extends IKernel, which keeps answering with the same object.
  static bool AnswersIid(REFIID iid) {
    return IsEqualIID(iid, IID_IKernel2) || IsEqualIID(iid, IID_IKernel);
  }

  // IKernel
  STDMETHODIMP CreateProcess(BSTR applicationName, BSTR commandLine, VARIANT_BOOL inheritHandles,
                             LONG creationFlags, BSTR environment, BSTR currentDirectory,
                             LONG timeOut, IProcess** result) override;
  STDMETHODIMP get_TickCount(LONG* result) override;
  STDMETHODIMP WaitForSingleObject(LONG handle, LONG timeOut) override;
  STDMETHODIMP CloseHandle(LONG object) override;
  STDMETHODIMP get_TempPath(BSTR* result) override;
  STDMETHODIMP get_ComputerName(BSTR* result) override;
  STDMETHODIMP get_CommandLine(BSTR* result) override;
  STDMETHODIMP get_CurrentDirectory(BSTR* result) override;
  STDMETHODIMP get_EnvironmentStrings(BSTR* result) override;
  STDMETHODIMP SwitchToThread() override;
  STDMETHODIMP get_CurrentProcess(IProcess** result) override;
  STDMETHODIMP get_CurrentThread(IThread** result) override;
  STDMETHODIMP get_EnvironmentVariables(BSTR name, BSTR* result) override;
  STDMETHODIMP Sleep(LONG milliseconds) override;
  STDMETHODIMP get_hrFrequency(double* result) override;
  STDMETHODIMP get_hrCounter(double* result) override;
  STDMETHODIMP get_hrTimeCounter(double mult, double* result) override;

  // IKernel2 (in run_member.cpp)
  STDMETHODIMP Run(BSTR commandLine, VARIANT input, VARIANT currentDirectory, VARIANT environment,
                   VARIANT timeOut, VARIANT codePage, VARIANT maxOutput,
                   IRunResult** result) override;

  // CreateProcess is dispatched here: an omitted string argument must reach
  // the member as a null string (none), which the type information's
  // defaults cannot express. So is hrTimeCounter without Mult, whose default
  // must arrive as the double 1000.0.
  HRESULT InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                       UINT* argErr, bool* handled);

 private:
  friend class ComObject<Kernel, IKernel2>;
  Kernel() = default;
};

}  // namespace corvane

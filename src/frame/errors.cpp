#include "frame/errors.h"

#include <oleauto.h>

#include "frame/ansi.h"
#include "frame/raii.h"

namespace corvane {

void RaiseErrorInfo(REFCLSID clsid, const char* message) {
  UniqueBstr text(BstrFromAnsi(message));
  if (!text.get()) return;  // no memory: nothing is deposited
  RaiseErrorInfoText(clsid, text.get());
}

void RaiseErrorInfoText(REFCLSID clsid, const wchar_t* message) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return;
  // Wine leaves a new error object's interface id unset: always set it.
  create->SetGUID(GUID_NULL);
  LPOLESTR progId = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) create->SetSource(progId);
  CoTaskMemFree(progId);
  create->SetDescription(const_cast<LPOLESTR>(message));

  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) {
    SetErrorInfo(0, info.get());
  }
}

HRESULT ReportSystemError(REFCLSID clsid, DWORD code) {
  if (code == 0) return S_OK;
  UniqueLocal<char> text;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
                     reinterpret_cast<LPSTR>(text.put()), 0, nullptr);
  RaiseErrorInfo(clsid, length && text.get() ? text.get() : "Unknown error.");
  return SystemErrorResult(code);
}

HRESULT LastErrorResult() { return SystemErrorResult(GetLastError()); }

HRESULT FailWithLastError(REFCLSID clsid, const char* message) {
  const DWORD code = GetLastError();
  RaiseErrorInfo(clsid, message);
  return SystemErrorResult(code);
}

HRESULT NtOnlyFailure(REFCLSID clsid) {
  return Fail(clsid, "The function is available only in Windows NT.", kLibError3);
}

}  // namespace corvane

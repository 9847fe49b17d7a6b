#include "frame/errors.h"

#include <oleauto.h>

#include "frame/ansi.h"
#include "frame/raii.h"

namespace corvane {

void RaiseErrorInfo(REFCLSID clsid, const char* message) {
  UniqueBstr text(BstrFromAnsi(message));
  if (!text.get()) return;  // no memory: nothing is deposited
  RaiseErrorInfo(clsid, static_cast<const wchar_t*>(text.get()));
}

void RaiseErrorInfo(REFCLSID clsid, const wchar_t* message) {
  UniqueBstr text(SysAllocString(message));
  if (!text.get()) return;  // no memory: nothing is deposited

  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return;
  // Wine leaves a new error object's interface id unset: always set it.
  create->SetGUID(GUID_NULL);
  UniqueCoTaskMem<wchar_t> progId;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, progId.put())) && progId) create->SetSource(progId.get());
  create->SetDescription(text.get());

  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) {
    SetErrorInfo(0, info.get());
  }
}

HRESULT ReportSystemError(REFCLSID clsid, DWORD code) {
  if (code == 0) return S_OK;
  // Inserts (%1, %2) stay as they are: without that flag the system finds
  // no text at all for a message that has one.
  UniqueLocal<wchar_t> text;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(text.put()), 0, nullptr);
  RaiseErrorInfo(clsid, length && text.get() ? text.get() : L"Unknown error.");
  return SystemErrorResult(code);
}

HRESULT LastErrorResult() { return SystemErrorResult(GetLastError()); }

HRESULT FailWithLastError(REFCLSID clsid, const char* message) {
  const DWORD code = GetLastError();
  RaiseErrorInfo(clsid, message);
  return SystemErrorResult(code);
}

std::wstring Quoted(const wchar_t* text, std::size_t length) {
  if (length <= kQuotedLength) return L"\"" + std::wstring(text, length) + L"\"";
  std::size_t kept = kQuotedLength;
  if (IS_HIGH_SURROGATE(text[kept - 1])) --kept;  // the pair's other half is cut
  return L"\"" + std::wstring(text, kept) + L"...\"";
}

HRESULT NtOnlyFailure(REFCLSID clsid) {
  return Fail(clsid, {"The function is available only in Windows NT.", kNotAvailable});
}

}  // namespace corvane

/*
 * Deposits error descriptions for the calling thread and pairs them with HRESULTs. Both
 * RaiseErrorInfo overloads end in the wide one, which builds the description through
 * CreateErrorInfo; the system-error helpers take their text from FormatMessageW, and
 * CarriedFailure moves a description out of one thread's error slot and into another's.
 */
#include "frame/errors.h"

#include <oleauto.h>

#include <cstring>

#include "frame/portable/shown_name.h"
#include "frame/raii.h"
#include "frame/values.h"

namespace corvane {

void RaiseErrorInfo(REFCLSID clsid, const char* message) {
  UniqueBstr text;
  // Converted from the ANSI code page, with characters it cannot represent replaced.
  TextFromCodePage(CP_ACP, message, static_cast<int>(std::strlen(message)),
                   Unrepresentable::kReplace, text.put());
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
  // The source is set only when a ProgID is registered for clsid; otherwise the description has
  // none.
  if (SUCCEEDED(ProgIDFromCLSID(clsid, progId.put())) && progId) create->SetSource(progId.get());
  create->SetDescription(text.get());

  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.put_void()))) {
    SetErrorInfo(0, info.get());
  }
}

namespace {
// The system's text for code, its inserts (%1, %2) left as they are: without
// that flag the system finds no text at all for a message that has one.
std::wstring SystemText(DWORD code) {
  UniqueLocal<wchar_t> text;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(text.put()), 0, nullptr);
  // The buffer is allocated by FormatMessageW itself, so its length comes from the return value; a
  // zero length falls back to the fixed text.
  return length && text.get() ? std::wstring(text.get(), length) : L"Unknown error.";
}
}  // namespace

HRESULT ReportSystemError(REFCLSID clsid, DWORD code) {
  if (code == 0) return S_OK;
  RaiseErrorInfo(clsid, SystemText(code).c_str());
  return SystemErrorResult(code);
}

std::wstring SystemErrorText(DWORD code) {
  std::wstring text = SystemText(code);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

HRESULT LastErrorResult() { return SystemErrorResult(GetLastError()); }

HRESULT FailWithLastError(REFCLSID clsid, const char* message) {
  // Read before RaiseErrorInfo, whose system calls may overwrite the last error.
  const DWORD code = GetLastError();
  RaiseErrorInfo(clsid, message);
  return SystemErrorResult(code);
}

std::wstring Quoted(const wchar_t* text, std::size_t length) {
  const std::u16string shown =
      ShowName(std::u16string(reinterpret_cast<const char16_t*>(text), length));
  return std::wstring(reinterpret_cast<const wchar_t*>(shown.data()), shown.size());
}

void CarriedFailure::Hold(HRESULT hr) {
  hr_ = hr;
  // Reset first so a success, or a bare failure, holds no description left from an earlier Hold.
  description_.reset();
  if (FAILED(hr)) GetErrorInfo(0, description_.put());
}

HRESULT CarriedFailure::Raise() const {
  if (SUCCEEDED(hr_)) return hr_;
  // A null description clears the thread's slot, so a bare failure is raised bare.
  SetErrorInfo(0, description_.get());
  return hr_;
}

HRESULT NtOnlyFailure(REFCLSID clsid) {
  return Fail(clsid, {"The function is available only in Windows NT.", kNotAvailable});
}

}  // namespace corvane

// Output to the standard handles, argument access and the table-driven
// IDispatch that the host's objects share.
#include <cwchar>

#include "host.h"

namespace corvhost {

namespace {
// GetConsoleMode succeeds only for a console handle, so a redirected file or pipe fails here and
// Write takes the UTF-8 path instead.
bool IsConsole(HANDLE h) {
  DWORD mode;
  return GetConsoleMode(h, &mode) != 0;
}

bool UnderWine() {
  // Static, so the lookup runs once per process: Wine's ntdll exports wine_get_version and the
  // system one does not, and the found address converts to true.
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
  return wine;
}
}  // namespace

void Write(DWORD stdHandle, const std::wstring& text) {
  HANDLE h = GetStdHandle(stdHandle);
  // Empty text returns here, so the UTF-8 conversion below never gets a length of zero.
  if (!h || h == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD done = 0;
  if (IsConsole(h)) {
    WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    return;
  }
  const int size = static_cast<int>(text.size());
  // The first call only measures the UTF-8 length and the second fills the buffer: L"é" (one
  // wchar_t) gives n = 2 and the bytes C3 A9.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  // A failed measurement (n of 0) leaves bytes empty, so the loop below writes nothing.
  std::string bytes(n > 0 ? n : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
  // A pipe may take fewer bytes than offered, so the loop advances by done. Failure or no progress
  // ends it rather than spinning forever.
  for (size_t at = 0; at < bytes.size(); at += done) {
    if (!WriteFile(h, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &done, nullptr) ||
        done == 0) {
      return;
    }
  }
}

const wchar_t* NewLine(DWORD stdHandle) {
  return UnderWine() && !IsConsole(GetStdHandle(stdHandle)) ? L"\n" : L"\r\n";
}

HRESULT ToText(const VARIANT* value, std::wstring* out) {
  value = Deref(value);
  // VariantChangeType cannot turn Null into a BSTR, so Null is answered before the conversion.
  if (V_VT(value) == VT_NULL) {
    *out = L"Null";
    return S_OK;
  }
  UniqueVariant text;
  // VARIANT_ALPHABOOL makes booleans "True"/"False" instead of "-1"/"0".
  const HRESULT hr =
      VariantChangeType(text.get(), const_cast<VARIANT*>(value), VARIANT_ALPHABOOL, VT_BSTR);
  if (FAILED(hr)) return hr;
  // The length comes from SysStringLen, so text holding null characters survives whole.
  out->assign(V_BSTR(text.get()), SysStringLen(V_BSTR(text.get())));
  return S_OK;
}

bool Args::Has(UINT i) const {
  if (i >= Count()) return false;
  const VARIANT* v = (*this)[i];
  // An omitted optional argument arrives as VT_ERROR carrying DISP_E_PARAMNOTFOUND, so it counts
  // as not given, like an index past Count.
  return !(V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

HRESULT Args::Text(UINT i, std::wstring* out) const {
  return Has(i) ? ToText((*this)[i], out) : DISP_E_PARAMNOTFOUND;
}

HRESULT Args::Long(UINT i, LONG* out) const {
  if (!Has(i)) return DISP_E_PARAMNOTFOUND;
  UniqueVariant number;
  const HRESULT hr = VariantChangeType(number.get(), const_cast<VARIANT*>((*this)[i]), 0, VT_I4);
  // out is written only on success; a failed conversion leaves the caller's value as it was.
  if (SUCCEEDED(hr)) *out = V_I4(number.get());
  return hr;
}

STDMETHODIMP Dispatcher::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP Dispatcher::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

STDMETHODIMP Dispatcher::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  // Every id is set to unknown first, so ids past the first still hold a defined value when the
  // call fails.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  for (const Member& m : members_) {
    // Matching ignores case, as VBScript does. When a name occurs twice in the table, the last
    // entry wins.
    if (count && _wcsicmp(names[0], m.name) == 0) ids[0] = m.id;
  }
  // Named arguments are not supported: every name after the first is unknown.
  if (count == 0 || ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
  return hr;
}

STDMETHODIMP Dispatcher::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* excep, UINT*) {
  bool known = false;
  for (const Member& m : members_) known = known || m.id == id;
  // Any put is refused, so members can only be read or called.
  if (!known || (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
    return DISP_E_MEMBERNOTFOUND;
  }
  if (params && params->cNamedArgs) return DISP_E_NONAMEDARGS;
  // Cleared before each call, so a Raise left over from an earlier call cannot be attached to this
  // call's failure.
  failure_ = Failure();
  UniqueVariant value;
  const HRESULT hr = Call(id, Args(params), value.get());
  if (FAILED(hr)) {
    // Only a failure that went through Raise or PassOn becomes DISP_E_EXCEPTION with details. Any
    // other failure, or a call with no EXCEPINFO, returns its plain code.
    if (failure_.code == S_OK || !excep) return hr;
    *excep = EXCEPINFO();
    excep->scode = failure_.code;
    excep->bstrSource = SysAllocString(failure_.source.c_str());
    excep->bstrDescription = SysAllocString(failure_.description.c_str());
    return DISP_E_EXCEPTION;
  }
  if (result) value.release(result);
  return S_OK;
}

HRESULT Dispatcher::Raise(HRESULT code, const std::wstring& description) {
  failure_ = {code, source_, description};
  return code;
}

HRESULT Dispatcher::PassOn(HRESULT hr, UniqueExcepInfo& info) {
  // Only DISP_E_EXCEPTION carries details in info; other codes pass through unchanged and leave
  // failure_ untouched.
  if (hr != DISP_E_EXCEPTION) return hr;
  info.complete();
  // CodeOf prefers scode. Otherwise wCode becomes a FACILITY_CONTROL error, so wCode 5 gives
  // 0x800A0005.
  const HRESULT code = CodeOf(*info.get());
  failure_ = {code, info.source(), info.description()};
  return code;
}

}  // namespace corvhost

// Advapi: logon, impersonation and the current user's name through the
// system's security functions. Every failure is the described system error
// of the code that the failing call leaves.
#include "account/advapi.h"

#include "account/advapi_seams.h"
#include "frame/ansi.h"
#include "frame/classes.h"
#include "frame/raii.h"

namespace corvane {

namespace {

constexpr DISPID kLogonUserId = 1;
constexpr UINT kLogonUserParams = 4;  // UserName, Password, Domain, LogonType
constexpr UINT kDomainParam = 2;
constexpr DWORD kUserNameBufferSize = 255;  // a name of 254 characters and its NUL

advapi_seams::LogonFunction g_logon = nullptr;

bool IsMissing(const VARIANT* v) {
  return !v || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

}  // namespace

namespace advapi_seams {
void SetLogonFunction(LogonFunction fn) { g_logon = fn; }
void SetPasswordReleaseObserver(PasswordReleaseObserver fn) { AnsiText::SetWipeObserver(fn); }
}  // namespace advapi_seams

HRESULT CreateAdvapi(IUnknown* outer, REFIID iid, void** out) {
  return Advapi::Create(outer, iid, out);
}

STDMETHODIMP Advapi::LogonUser(BSTR userName, BSTR password, BSTR domain, LONG logonType,
                               LONG* token) {
  if (!token) return E_POINTER;
  *token = 0;
  // Whatever happens next, the thread no longer impersonates anybody.
  ::RevertToSelf();

  HANDLE handle = nullptr;
  DWORD code = 0;
  {
    AnsiText user(userName);
    AnsiText domainText(domain);
    AnsiText secret(password, AnsiText::Kind::Secret);
    code = user.error() ? user.error() : domainText.error() ? domainText.error() : secret.error();
    if (code == 0) {
      const auto logon = g_logon ? g_logon : &::LogonUserA;
      // A missing domain is the empty string, never a null pointer.
      const BOOL ok = logon(user.get(), domainText.get() ? domainText.get() : "", secret.get(),
                            static_cast<DWORD>(logonType), LOGON32_PROVIDER_DEFAULT, &handle);
      code = ok ? 0 : GetLastError();
      if (!ok) handle = nullptr;
    }
  }  // the password's copy is wiped and freed here
  if (code != 0) return ReportSystemError(code);
  *token = HandleToLong(handle);
  return S_OK;
}

STDMETHODIMP Advapi::RevertToSelf() {
  if (!::RevertToSelf()) return ReportLastError();
  return S_OK;
}

STDMETHODIMP Advapi::get_UserName(BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  char name[kUserNameBufferSize];
  DWORD size = kUserNameBufferSize;
  if (!::GetUserNameA(name, &size)) return ReportLastError();
  const int chars = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (chars <= 0) return ReportLastError();
  UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(chars - 1)));
  if (!text.get()) return E_OUTOFMEMORY;
  MultiByteToWideChar(CP_ACP, 0, name, -1, text.get(), chars);
  *result = text.release();
  return S_OK;
}

STDMETHODIMP Advapi::ImpersonateLoggedOnUser(LONG token) {
  if (!::ImpersonateLoggedOnUser(LongToHandle(token))) return ReportLastError();
  return S_OK;
}

HRESULT Advapi::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT* argErr, bool* handled) {
  *handled = false;
  // An omitted string argument without a declared default would reach the
  // member as an error value in place of a string: supply the empty domain.
  if (id != kLogonUserId || !(flags & DISPATCH_METHOD) || !params) return S_OK;
  const UINT total = params->cArgs;
  const UINT named = params->cNamedArgs;
  if (total > kLogonUserParams || named > total || (named && !params->rgdispidNamedArgs)) {
    return S_OK;  // the type information reports these calls
  }
  // Each parameter's argument and its index in the caller's list.
  VARIANT* slots[kLogonUserParams] = {};
  UINT origin[kLogonUserParams] = {};
  for (UINT i = 0; i < total - named; ++i) {
    origin[i] = total - 1 - i;
    slots[i] = &params->rgvarg[origin[i]];
  }
  for (UINT i = 0; i < named; ++i) {
    const DISPID p = params->rgdispidNamedArgs[i];
    if (p < 0 || p >= static_cast<DISPID>(kLogonUserParams) || slots[p]) return S_OK;
    slots[p] = &params->rgvarg[i];
    origin[p] = i;
  }
  if (IsMissing(slots[0]) || IsMissing(slots[1]) || !IsMissing(slots[kDomainParam])) {
    return S_OK;
  }

  VARIANT domain;
  VariantInit(&domain);
  V_VT(&domain) = VT_BSTR;
  V_BSTR(&domain) = nullptr;  // a null string reads as empty
  VARIANT missing;
  VariantInit(&missing);
  V_VT(&missing) = VT_ERROR;
  V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
  const UINT count = IsMissing(slots[3]) ? kLogonUserParams - 1 : kLogonUserParams;
  VARIANT args[kLogonUserParams];
  for (UINT p = 0; p < count; ++p) {
    const VARIANT* v = p == kDomainParam ? &domain : slots[p] ? slots[p] : &missing;
    args[count - 1 - p] = *v;  // shallow: the caller's values outlive the call
  }
  DISPPARAMS positional{args, nullptr, count, 0};

  ITypeInfo* info = nullptr;
  HRESULT hr = TypeInfo().Load(LOCALE_USER_DEFAULT, &info);
  if (FAILED(hr)) return hr;
  *handled = true;
  UINT badArg = 0;
  hr = info->Invoke(static_cast<IAdvapi*>(this), id, flags, &positional, result, excep, &badArg);
  if (argErr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && badArg < count) {
    *argErr = origin[count - 1 - badArg];
  }
  return hr;
}

}  // namespace corvane

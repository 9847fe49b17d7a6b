// Advapi: logon, impersonation and the current user's name through the
// system's security functions. Every failure is the described system error
// of the code that the failing call leaves.
#include "account/advapi.h"

#include "account/advapi_seams.h"
#include "frame/classes.h"
#include "frame/dispatch.h"
#include "frame/names.h"
#include "frame/raii.h"

namespace corvane {

namespace {

constexpr UINT kLogonUserParams = 4;  // UserName, Password, Domain, LogonType
constexpr UINT kDomainParam = 2;
constexpr DWORD kUserNameBufferSize = 255;  // characters: a name of 254 and its NUL

LogonFunction g_logon = nullptr;

}  // namespace

void SetLogonFunctionForTest(LogonFunction fn) { g_logon = fn; }

HRESULT CreateAdvapiInstance(IUnknown* outer, REFIID iid, void** out) {
  return Advapi::Create(outer, iid, out);
}

STDMETHODIMP Advapi::LogonUser(BSTR userName, BSTR password, BSTR domain, LONG logonType,
                               LONG* token) {
  if (!token) return E_POINTER;
  *token = 0;
  // Whatever happens next, the thread no longer impersonates anybody.
  ::RevertToSelf();

  // The names and the password reach the system as written; the password is
  // handed on in the caller's own string, so no copy of it is ever made. A
  // NUL would make another name or password of each: refused.
  const NameText user(userName), domainText(domain), secret(password);
  if (user.holdsNul()) return RefuseNul(Clsid(), NameKind::UserName);
  if (domainText.holdsNul()) return RefuseNul(Clsid(), NameKind::Domain);
  if (secret.holdsNul()) return RefuseNul(Clsid(), NameKind::Password);
  HANDLE handle = nullptr;
  const auto logon = g_logon ? g_logon : &::LogonUserW;
  // A missing domain is the empty string, never a null pointer.
  const BOOL ok = logon(user.get(), domainText.get() ? domainText.get() : L"", secret.get(),
                        static_cast<DWORD>(logonType), LOGON32_PROVIDER_DEFAULT, &handle);
  if (!ok) return ReportSystemError(GetLastError());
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
  wchar_t name[kUserNameBufferSize];
  DWORD size = kUserNameBufferSize;
  if (!::GetUserNameW(name, &size)) return ReportLastError();
  *result = BstrFromName(name);
  return *result ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Advapi::ImpersonateLoggedOnUser(LONG token) {
  if (!::ImpersonateLoggedOnUser(LongToHandle(token))) return ReportLastError();
  return S_OK;
}

HRESULT Advapi::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT* argErr, bool* handled) {
  static const DISPID kLogonUserId = MemberId(L"LogonUser");
  *handled = false;
  // An omitted string argument without a declared default would reach the
  // member as an error value in place of a string: supply the empty domain.
  if (id != kLogonUserId || !(flags & DISPATCH_METHOD) || !params) return S_OK;
  Arguments args;
  // Calls that do not map (too many arguments, a wrong name) are reported
  // by the type information.
  if (args.Map(params, kLogonUserParams, nullptr) != S_OK) return S_OK;
  if (args.Missing(0) || args.Missing(1) || !args.Missing(kDomainParam)) return S_OK;

  VARIANT domain;
  VariantInit(&domain);
  V_VT(&domain) = VT_BSTR;
  V_BSTR(&domain) = nullptr;  // a null string reads as empty
  const VARIANT* replacements[kLogonUserParams] = {};
  replacements[kDomainParam] = &domain;

  ITypeInfo* info = nullptr;
  RETURN_IF_FAILED(TypeInfo().Load(LOCALE_USER_DEFAULT, &info));
  *handled = true;
  return InvokeRewritten(info, static_cast<IAdvapi*>(this), id, flags, args, kLogonUserParams,
                         replacements, result, excep, argErr);
}

}  // namespace corvane

#include "support/com_support.h"

#include <vector>

namespace corvane::test {

ComPtr<IDispatch> CreateObject(const wchar_t* progId) {
  ComPtr<IDispatch> object;
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return object;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void());
  return object;
}

CallResult Call(IDispatch* object, const wchar_t* name, WORD flags,
                std::initializer_list<Arg> args) {
  CallResult r;
  DISPID id;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  r.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(r.hr)) return r;
  // Arguments go in reverse order.
  std::vector<VARIANT> params(args.size());
  size_t i = args.size();
  for (const Arg& a : args) params[--i] = a.v;  // shallow: args outlive the call
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS dp{params.data(), nullptr, static_cast<UINT>(params.size()), 0};
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    dp.rgdispidNamedArgs = &putId;
    dp.cNamedArgs = 1;
  }
  UniqueExcepInfo ex;
  UINT argErr = 0;
  r.hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp,
                     (flags & DISPATCH_PROPERTYPUT) ? nullptr : r.value.get(), ex.get(), &argErr);
  if (r.hr == DISP_E_EXCEPTION) {
    ex.complete();
    r.description = ex.description();
    r.source = ex.source();
    r.scode = ex->scode;
  }
  return r;
}

ErrorInfoText TakeErrorInfo() {
  ErrorInfoText t;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return t;
  t.present = true;
  UniqueBstr s;
  if (SUCCEEDED(info->GetDescription(s.put())) && s.get()) t.description = s.get();
  if (SUCCEEDED(info->GetSource(s.put())) && s.get()) t.source = s.get();
  info->GetGUID(&t.guid);
  return t;
}

std::wstring SystemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM,
                                 nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::wstring result;
  if (n && text) {
    const int w = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    result.resize(w > 0 ? w - 1 : 0);
    if (w > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, &result[0], w);
  }
  LocalFree(text);
  return result.empty() ? L"Unknown error." : result;
}

SAFEARRAY* MakeBytes(std::initializer_list<BYTE> bytes, LONG lbound) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, lbound, static_cast<ULONG>(bytes.size()));
  BYTE* p = nullptr;
  SafeArrayAccessData(a, reinterpret_cast<void**>(&p));
  for (BYTE b : bytes) *p++ = b;
  SafeArrayUnaccessData(a);
  return a;
}

std::string BytesOf(const VARIANT* v) {
  if (V_VT(v) != (VT_ARRAY | VT_UI1)) return "<not a byte array>";
  SAFEARRAY* a = V_ARRAY(v);
  const ULONG n = a->rgsabound[0].cElements;
  std::string s(n, '\0');
  BYTE* p = nullptr;
  SafeArrayAccessData(a, reinterpret_cast<void**>(&p));
  if (n) memcpy(&s[0], p, n);
  SafeArrayUnaccessData(a);
  return s;
}

std::wstring Bstr(const VARIANT* v) {
  if (V_VT(v) != VT_BSTR) return L"<not a string>";
  return V_BSTR(v) ? std::wstring(V_BSTR(v), SysStringLen(V_BSTR(v))) : std::wstring();
}

DllExports LoadCorvane() {
  DllExports e;
  e.module = LoadLibraryA(CORVANE_DLL_PATH);
  if (!e.module) return e;
  e.canUnloadNow = reinterpret_cast<decltype(e.canUnloadNow)>(
      reinterpret_cast<void*>(GetProcAddress(e.module, "DllCanUnloadNow")));
  e.getClassObject = reinterpret_cast<decltype(e.getClassObject)>(
      reinterpret_cast<void*>(GetProcAddress(e.module, "DllGetClassObject")));
  e.registerServer = reinterpret_cast<decltype(e.registerServer)>(
      reinterpret_cast<void*>(GetProcAddress(e.module, "DllRegisterServer")));
  e.unregisterServer = reinterpret_cast<decltype(e.unregisterServer)>(
      reinterpret_cast<void*>(GetProcAddress(e.module, "DllUnregisterServer")));
  e.install = reinterpret_cast<decltype(e.install)>(
      reinterpret_cast<void*>(GetProcAddress(e.module, "DllInstall")));
  return e;
}

}  // namespace corvane::test

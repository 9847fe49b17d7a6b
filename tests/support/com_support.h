// Helpers for tests that drive the DLL under Wine: COM set-up per test,
// objects by ProgID, late-bound calls by name, and the thread's error info.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "frame/raii.h"

namespace corvane::test {

// Each test runs in a single-threaded apartment, as script hosts do.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
};

// A VARIANT value for building argument lists.
struct Arg {
  VARIANT v;
  Arg() { VariantInit(&v); }
  Arg(int i) {
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = i;
  }
  Arg(short i) {
    VariantInit(&v);
    V_VT(&v) = VT_I2;
    V_I2(&v) = i;
  }
  Arg(double d) {
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = d;
  }
  Arg(bool b) {
    VariantInit(&v);
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  Arg(const wchar_t* s) {
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(s);
  }
  Arg(IDispatch* d) {
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = d;
    if (d) d->AddRef();
  }
  explicit Arg(const VARIANT& src) {
    VariantInit(&v);
    VariantCopy(&v, const_cast<VARIANT*>(&src));
  }
  static Arg Null() {
    Arg a;
    V_VT(&a.v) = VT_NULL;
    return a;
  }
  static Arg Missing() {
    Arg a;
    V_VT(&a.v) = VT_ERROR;
    V_ERROR(&a.v) = DISP_E_PARAMNOTFOUND;
    return a;
  }
  // Takes ownership of a SAFEARRAY.
  static Arg Array(SAFEARRAY* a, VARTYPE type = VT_UI1) {
    Arg r;
    V_VT(&r.v) = VT_ARRAY | type;
    V_ARRAY(&r.v) = a;
    return r;
  }
  static Arg Ref(VARIANT* target) {
    Arg r;
    V_VT(&r.v) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&r.v) = target;
    return r;
  }
  Arg(const Arg& o) {
    VariantInit(&v);
    VariantCopy(&v, const_cast<VARIANT*>(&o.v));
  }
  Arg& operator=(const Arg&) = delete;
  ~Arg() { VariantClear(&v); }
};

// The result of a late-bound call.
struct CallResult {
  HRESULT hr = E_FAIL;
  UniqueVariant value;
  std::wstring description;  // from EXCEPINFO when hr is DISP_E_EXCEPTION
  std::wstring source;
  HRESULT scode = S_OK;  // EXCEPINFO's code
};

ComPtr<IDispatch> CreateObject(const wchar_t* progId);

// Invoke by member name; args in script order.
CallResult Call(IDispatch* object, const wchar_t* name, WORD flags,
                std::initializer_list<Arg> args = {});
inline CallResult Method(IDispatch* o, const wchar_t* name, std::initializer_list<Arg> args = {}) {
  return Call(o, name, DISPATCH_METHOD, args);
}
inline CallResult Get(IDispatch* o, const wchar_t* name, std::initializer_list<Arg> args = {}) {
  return Call(o, name, DISPATCH_PROPERTYGET, args);
}
// Property put: the last argument is the new value.
inline CallResult Put(IDispatch* o, const wchar_t* name, std::initializer_list<Arg> args) {
  return Call(o, name, DISPATCH_PROPERTYPUT, args);
}

// The calling thread's error description and source (cleared by reading).
struct ErrorInfoText {
  bool present = false;
  std::wstring description;
  std::wstring source;
  GUID guid{};
};
ErrorInfoText TakeErrorInfo();

// The system's message text for a code, as FormatMessage gives it.
std::wstring SystemMessage(DWORD code);

// A byte array with lower bound lbound holding bytes.
SAFEARRAY* MakeBytes(std::initializer_list<BYTE> bytes, LONG lbound = 0);
// The bytes of a VT_ARRAY|VT_UI1 value.
std::string BytesOf(const VARIANT* v);

std::wstring Bstr(const VARIANT* v);

// The loaded DLL's exports, for tests of the frame itself.
struct DllExports {
  HMODULE module = nullptr;
  HRESULT(__stdcall* canUnloadNow)() = nullptr;
  HRESULT(__stdcall* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(__stdcall* registerServer)() = nullptr;
  HRESULT(__stdcall* unregisterServer)() = nullptr;
  HRESULT(__stdcall* install)(BOOL, LPCWSTR) = nullptr;
};
DllExports LoadCorvane();

}  // namespace corvane::test

// Helpers for tests that drive the DLL under Wine: COM set-up per test,
// objects by ProgID, late-bound calls by name, and the thread's error info.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "frame/raii.h"

namespace corvane::test {

// The base of the tests that use COM. Each test runs in a single-threaded
// apartment, as script hosts do, and ends with every object of the library
// released: the library then answers DllCanUnloadNow with S_OK. The check
// runs when the test's fixture is gone, its members (the objects it held)
// included, as the last step of the test.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    initialized_ = true;
    // Objects an earlier test of the same process left behind on purpose
    // (see below) are not this test's: it checks only from a clean start.
    startedClean_ = LibraryCanUnload();
  }
  ~ComTest() override;

  // For a test that passes objects to members that fail, late-bound: Wine's
  // ITypeInfo::Invoke keeps a reference to an object argument of a call
  // that fails (a direct call through the interface does not), so the
  // library cannot unload after such a test.
  void ObjectArgumentsOfFailedCallsStayReferenced() { checkRelease_ = false; }

 private:
  // Whether the library has no live object: true when this process has not
  // loaded it.
  static bool LibraryCanUnload();

  bool initialized_ = false;
  bool startedClean_ = true;
  bool checkRelease_ = true;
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

// The system's message text for a code, as FormatMessage gives it with its
// inserts (%1) left as they are.
std::wstring SystemMessage(DWORD code);

// A byte array with lower bound lbound holding bytes.
SAFEARRAY* MakeBytes(std::initializer_list<BYTE> bytes, LONG lbound = 0);
// A byte array (VT_ARRAY | VT_UI1) argument holding bytes.
Arg BytesArg(std::string_view bytes);
// The bytes of a VT_ARRAY|VT_UI1 value.
std::string BytesOf(const VARIANT* v);

std::wstring Bstr(const VARIANT* v);

// The names that type information gives a member: its own, then its
// parameters'.
std::vector<std::wstring> MemberNames(ITypeInfo* info, MEMBERID id);

// Each byte of text as one UTF-16 unit (ASCII and Latin-1 text).
std::wstring Widen(std::string_view text);

// The 32-bit integer in a result, or a marker value when it holds none.
LONG LongOf(const CallResult& r);
// The object in a result (null when it holds none).
ComPtr<IDispatch> ObjectOf(const CallResult& r);

// A failure through Invoke with its code, description and source.
void ExpectDescribed(const CallResult& r, HRESULT scode, const std::wstring& description,
                     const std::wstring& source);

// The most private memory the process has held so far.
SIZE_T PeakPrivateBytes();

// A bound in milliseconds on a wait that only catches a hang (a child that
// should end, a run that should finish), times the build's time scale: 10
// for x86 under the emulator (see cmake/wine-tests.cmake), as every test's
// own bound is.
int HangBound(int milliseconds);

// The failures of one class through Invoke: a code, a description and the
// class's ProgID as the source. Its tests name the class once:
//   const ClassError ExpectError{L"Corvane.ZLib"};
//   ExpectError(Method(...), 0x8003FFFB, L"...");
struct ClassError {
  const wchar_t* source;
  void operator()(const CallResult& r, unsigned code, const std::wstring& description) const {
    ExpectDescribed(r, static_cast<HRESULT>(code), description, source);
  }
};

// CPU times in 100 ns units, as the system reports them.
struct CpuTimes {
  ULONGLONG kernel = 0, user = 0;
};
CpuTimes ThreadTimesNow();
CpuTimes ProcessTimesNow();
// Spins in user mode until the user time of the calling thread, and of the
// process, exceeds its kernel time by at least margin (100 ns units), so that the two cannot be
// told apart by mistake; gives up after 20 s of wall time (then false).
bool BurnUserTime(ULONGLONG margin);
// Makes page faults (system time) until the process's kernel time has grown
// by at least amount (100 ns units); gives up after 20 s (then false).
bool BurnKernelTime(ULONGLONG amount);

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

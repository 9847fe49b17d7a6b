/*
 * Test helpers that drive the library through COM. The ComTest fixture opens a single-threaded
 * apartment per test, and its destructor checks through DllCanUnloadNow that no library object
 * outlived the test. Call resolves a member by name and runs IDispatch::Invoke, collecting the
 * HRESULT, the result VARIANT and the EXCEPINFO text into a CallResult. LongOf, ObjectOf and
 * ExpectDescribed read that result. The rest converts byte arrays and strings, reads the thread's
 * error info, and measures memory and CPU time for timing tests.
 */
#include "support/com_support.h"

#include <psapi.h>

#include <cstring>
#include <vector>

namespace corvane::test {

SIZE_T PeakPrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // PeakPagefileUsage is the process's peak commit charge, its private bytes; a failed query
  // leaves it zero.
  return counters.PeakPagefileUsage;
}

bool ComTest::LibraryCanUnload() {
  // GetModuleHandleW only looks for an already loaded module, so the check never loads the library
  // itself.
  const HMODULE dll = GetModuleHandleW(L"Corvane.dll");
  if (!dll) return true;
  using CanUnload = HRESULT(__stdcall*)();
  const auto canUnloadNow =
      reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
  // A missing export counts as unloadable; any answer other than S_OK, such as S_FALSE, means
  // objects are still alive.
  return !canUnloadNow || canUnloadNow() == S_OK;
}

// The base destructor runs after the derived fixture and its members are destroyed, so their
// references are already released here.
ComTest::~ComTest() {
  if (!initialized_) return;
  if (checkRelease_ && startedClean_) {
    EXPECT_TRUE(LibraryCanUnload()) << "an object of the library was not released";
  }
  // Balances CoInitializeEx from SetUp; skipped when SetUp's assertion failed before initialized_
  // was set.
  CoUninitialize();
}

ComPtr<IDispatch> CreateObject(const wchar_t* progId) {
  ComPtr<IDispatch> object;
  CLSID clsid;
  // An unknown ProgID or a failed creation leaves the returned pointer null.
  if (FAILED(CLSIDFromProgID(progId, &clsid))) return object;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void());
  return object;
}

CallResult Call(IDispatch* object, const wchar_t* name, WORD flags,
                std::initializer_list<Arg> args) {
  CallResult r;
  DISPID id;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // A name lookup failure returns that HRESULT with an empty value.
  r.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(r.hr)) return r;
  // Arguments go in reverse order.
  std::vector<VARIANT> params(args.size());
  // IDispatch takes arguments last to first: script args {a, b, c} become params [c, b, a].
  size_t i = args.size();
  for (const Arg& a : args) params[--i] = a.v;  // shallow: args outlive the call
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS dp{params.data(), nullptr, static_cast<UINT>(params.size()), 0};
  // A property put must name its value argument DISPID_PROPERTYPUT; that value is the last script
  // argument, now params[0].
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    dp.rgdispidNamedArgs = &putId;
    dp.cNamedArgs = 1;
  }
  UniqueExcepInfo ex;
  UINT argErr = 0;
  r.hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp,
                     (flags & DISPATCH_PROPERTYPUT) ? nullptr : r.value.get(), ex.get(), &argErr);
  // Only DISP_E_EXCEPTION fills EXCEPINFO; other failures leave description and source empty and
  // scode S_OK.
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
  // GetErrorInfo returns S_FALSE when the thread has no error object, and reading it clears it.
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return t;
  t.present = true;
  UniqueBstr s;
  if (SUCCEEDED(info->GetDescription(s.put())) && s.get()) t.description = s.get();
  if (SUCCEEDED(info->GetSource(s.put())) && s.get()) t.source = s.get();
  info->GetGUID(&t.guid);
  return t;
}

std::wstring SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // n counts characters without the terminator; LocalFree accepts null, so the failure path needs
  // no extra branch.
  std::wstring result = n && text ? std::wstring(text, n) : L"Unknown error.";
  LocalFree(text);
  return result;
}

SAFEARRAY* MakeBytes(std::initializer_list<BYTE> bytes, LONG lbound) {
  // lbound only sets the first index (lbound 1 with {7, 8} gives indices 1 and 2); the bytes are
  // written from the data pointer in order.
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
  // Only the first dimension's element count is read.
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
  // A null BSTR reads as empty; SysStringLen keeps embedded nulls.
  return V_BSTR(v) ? std::wstring(V_BSTR(v), SysStringLen(V_BSTR(v))) : std::wstring();
}

std::vector<std::wstring> MemberNames(ITypeInfo* info, MEMBERID id) {
  BSTR raw[64] = {};
  UINT count = 0;
  // At most 64 names are read; if GetNames fails, count stays 0 and the vector is empty.
  info->GetNames(id, raw, 64, &count);
  std::vector<std::wstring> names;
  for (UINT i = 0; i < count; ++i) {
    // Each returned BSTR is owned here so it is freed after copying.
    const UniqueBstr name(raw[i]);
    names.emplace_back(name.get() ? name.get() : L"", name.length());
  }
  return names;
}

namespace {
ULONGLONG Ticks(const FILETIME& t) {
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

using TimesFunction = BOOL(WINAPI*)(HANDLE, FILETIME*, FILETIME*, FILETIME*, FILETIME*);
CpuTimes ReadTimes(TimesFunction times, HANDLE handle) {
  FILETIME creation, exit, kernel, user;
  CpuTimes result;
  // A failed query leaves both times zero.
  if (times(handle, &creation, &exit, &kernel, &user)) {
    result.kernel = Ticks(kernel);
    result.user = Ticks(user);
  }
  return result;
}
}  // namespace

CpuTimes ThreadTimesNow() { return ReadTimes(GetThreadTimes, GetCurrentThread()); }
CpuTimes ProcessTimesNow() { return ReadTimes(GetProcessTimes, GetCurrentProcess()); }

bool BurnUserTime(ULONGLONG margin) {
  const DWORD start = GetTickCount();
  volatile ULONGLONG sink = 0;
  // Unsigned subtraction stays correct across GetTickCount wraparound.
  while (GetTickCount() - start < 20000) {
    const CpuTimes thread = ThreadTimesNow(), process = ProcessTimesNow();
    // Both the thread and the process must pass; for example, margin 1000000 requires 100 ms more
    // user than kernel time.
    if (thread.user >= thread.kernel + margin && process.user >= process.kernel + margin) {
      return true;
    }
    // Writing to the volatile sink keeps the loop from being removed.
    for (int i = 0; i < 1000000; ++i) sink = sink * 31 + i;
  }
  return false;
}

bool BurnKernelTime(ULONGLONG amount) {
  const DWORD start = GetTickCount();
  const ULONGLONG target = ProcessTimesNow().kernel + amount;
  // 16 MiB per round, touched once every 4096 bytes, so each page faults once.
  constexpr SIZE_T kSize = 16 << 20;
  while (GetTickCount() - start < 20000) {
    if (ProcessTimesNow().kernel >= target) return true;
    // Fresh pages each time: every first touch is a fault served by the
    // system.
    auto* pages = static_cast<volatile char*>(
        VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!pages) return false;
    for (SIZE_T i = 0; i < kSize; i += 4096) pages[i] = 1;
    VirtualFree(const_cast<char*>(pages), 0, MEM_RELEASE);
  }
  return false;
}

DllExports LoadCorvane() {
  DllExports e;
  // The module stays loaded; nothing here frees it.
  e.module = LoadLibraryA(CORVANE_DLL_PATH);
  if (!e.module) return e;
  // Any export the DLL lacks stays null.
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

Arg BytesArg(std::string_view bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  // An empty input still gives a zero-element array and skips data access.
  if (!bytes.empty()) {
    SafeArrayData data(array);
    std::memcpy(data.data(), bytes.data(), bytes.size());
  }
  // The Arg takes the array as is; BytesArg does not free it.
  return Arg::Array(array);
}

std::wstring Widen(std::string_view text) {
  std::wstring wide;
  // The unsigned char cast maps bytes 0x80–0xFF to U+0080–U+00FF instead of negative values.
  for (char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

LONG LongOf(const CallResult& r) {
  UniqueVariant v;
  // VariantChangeType coerces other types, strings included, to VT_I4; anything that cannot be
  // converted yields the marker.
  if (FAILED(VariantChangeType(v.get(), const_cast<VARIANT*>(r.value.get()), 0, VT_I4))) {
    return 0x7EADBEEF;
  }
  return V_I4(v.get());
}

ComPtr<IDispatch> ObjectOf(const CallResult& r) {
  ComPtr<IDispatch> object;
  if (V_VT(r.value.get()) == VT_DISPATCH && V_DISPATCH(r.value.get())) {
    // QueryInterface adds a reference for the returned pointer; the result keeps its own.
    V_DISPATCH(r.value.get())->QueryInterface(IID_IDispatch, object.put_void());
  }
  return object;
}

int HangBound(int milliseconds) { return milliseconds * CORVANE_TIME_SCALE; }

void ExpectDescribed(const CallResult& r, HRESULT scode, const std::wstring& description,
                     const std::wstring& source) {
  // Descriptions and sources are compared exactly, character for character.
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.scode, scode) << std::hex << r.scode;
  EXPECT_EQ(r.description, description);
  EXPECT_EQ(r.source, source);
}

}  // namespace corvane::test

// Every member of every class, called late-bound with every kind of
// automation value, with missing and with extra arguments: the process must
// survive and each call must end in S_OK or a failure HRESULT.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/com_support.h"

namespace corvane::test {
namespace {

// Values a script can hand over, built fresh for each call.
std::vector<std::pair<std::string, std::function<Arg()>>> Values(IDispatch* self) {
  auto huge = [] {
    std::wstring s(1 << 18, L'x');
    return Arg(s.c_str());
  };
  auto bstrNull = [] {
    Arg a;
    V_VT(&a.v) = VT_BSTR;
    V_BSTR(&a.v) = nullptr;
    return a;
  };
  auto typed = [](VARTYPE t, auto setter) {
    return [=] {
      Arg a;
      V_VT(&a.v) = t;
      setter(a.v);
      return a;
    };
  };
  auto twoD = [] {
    SAFEARRAYBOUND b[2] = {{2, 0}, {3, 1}};
    return Arg::Array(SafeArrayCreate(VT_UI1, 2, b));
  };
  auto variants = [] {
    SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 1, 2);
    VARIANT* p = nullptr;
    SafeArrayAccessData(a, reinterpret_cast<void**>(&p));
    V_VT(&p[0]) = VT_I4;
    V_I4(&p[0]) = 7;
    V_VT(&p[1]) = VT_BSTR;
    V_BSTR(&p[1]) = SysAllocString(L"s");
    SafeArrayUnaccessData(a);
    return Arg::Array(a, VT_VARIANT);
  };
  static VARIANT refTargets[3];
  V_VT(&refTargets[0]) = VT_I4;
  V_I4(&refTargets[0]) = 2;
  V_VT(&refTargets[1]) = VT_BSTR;
  V_BSTR(&refTargets[1]) = SysAllocString(L"utf-8");
  V_VT(&refTargets[2]) = VT_NULL;
  static LONG refLong = -1;
  return {
      {"Empty", [] { return Arg(); }},
      {"Null", [] { return Arg::Null(); }},
      {"I2 -1", [] { return Arg(static_cast<short>(-1)); }},
      {"I4 0", [] { return Arg(0); }},
      {"I4 1", [] { return Arg(1); }},
      {"I4 -1", [] { return Arg(-1); }},
      {"I4 max", [] { return Arg(0x7FFFFFFF); }},
      {"I4 min", [] { return Arg(static_cast<int>(0x80000000u)); }},
      {"R8 1.5", [] { return Arg(1.5); }},
      {"R8 1e300", [] { return Arg(1e300); }},
      {"UI1", typed(VT_UI1, [](VARIANT& v) { V_UI1(&v) = 200; })},
      {"I8", typed(VT_I8, [](VARIANT& v) { V_I8(&v) = -5; })},
      {"CY", typed(VT_CY, [](VARIANT& v) { V_CY(&v).int64 = 12345; })},
      {"DATE", typed(VT_DATE, [](VARIANT& v) { V_DATE(&v) = 36525.5; })},
      {"BOOL", [] { return Arg(true); }},
      {"ERROR missing", [] { return Arg::Missing(); }},
      {"BSTR null", bstrNull},
      {"BSTR empty", [] { return Arg(L""); }},
      {"BSTR abc", [] { return Arg(L"abc"); }},
      {"BSTR huge", huge},
      {"bytes",
       [] {
         return Arg::Array(MakeBytes({1, 2, 3}));
       }},
      {"bytes empty", [] { return Arg::Array(MakeBytes({})); }},
      {"bytes lbound 1",
       [] {
         return Arg::Array(MakeBytes({1, 2}, 1));
       }},
      {"bytes 2-D", twoD},
      {"variants", variants},
      {"Nothing", [] { return Arg(static_cast<IDispatch*>(nullptr)); }},
      {"object", [self] { return Arg(self); }},
      {"ref I4", [] { return Arg::Ref(&refTargets[0]); }},
      {"ref BSTR", [] { return Arg::Ref(&refTargets[1]); }},
      {"ref Null", [] { return Arg::Ref(&refTargets[2]); }},
      {"ref long",
       [] {
         Arg a;
         V_VT(&a.v) = VT_BYREF | VT_I4;
         V_I4REF(&a.v) = &refLong;
         return a;
       }},
  };
}

// Members that act on the calling process or thread itself (objects made by
// ProgID view the current process), or that wait: called with safe values
// only, or not at all.
bool Skipped(const std::wstring& progId, const std::wstring& member) {
  static const std::map<std::wstring, std::vector<std::wstring>> kSkip = {
      {L"Corvane.Process", {L"Terminate"}},
      {L"Corvane.Thread", {L"Terminate", L"SuspendThread"}},
  };
  auto it = kSkip.find(progId);
  if (it == kSkip.end()) return false;
  for (const auto& m : it->second) {
    if (m == member) return true;
  }
  return false;
}

// Time-outs and sleeps get short values only, so nothing waits on itself.
bool TimeParameter(const std::wstring& name) {
  return _wcsicmp(name.c_str(), L"TimeOut") == 0 || _wcsicmp(name.c_str(), L"Miliseconds") == 0;
}

struct Tally {
  int calls = 0, ok = 0, failed = 0;
};

class BadInput : public ComTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(BadInput, EveryMemberSurvivesEveryValue) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  wcscat_s(folder, L"corvane-badinput");
  CreateDirectoryW(folder, nullptr);
  SetCurrentDirectoryW(folder);  // files that members create land here
  const std::wstring profilePath = std::wstring(folder) + L"\\badinput.ini";

  ComPtr<IDispatch> object = CreateObject(GetParam());
  ASSERT_TRUE(object);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(object->GetTypeInfo(0, 0, info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  Tally tally;
  // An object to hand over as an argument value.
  ComPtr<IDispatch> other = CreateObject(L"Corvane.ByteArray");
  const auto values = Values(other.get());
  for (UINT f = 0; f < attr->cFuncs; ++f) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(info->GetFuncDesc(f, &func), S_OK);
    BSTR names[16] = {};
    UINT count = 0;
    info->GetNames(func->memid, names, 16, &count);
    const std::wstring member = names[0] ? names[0] : L"";
    if (func->memid >= 0x60000000 || Skipped(GetParam(), member)) {
      // IDispatch's own functions and the skipped ones.
    } else {
      const bool put = func->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
      const int params = func->cParams;
      const bool vararg = func->cParamsOpt == -1;
      std::vector<int> counts = {0, params, params + 1};
      if (vararg) counts = {0, 1, 3};
      for (int n : counts) {
        for (const auto& [label, make] : values) {
          std::vector<Arg> args;
          for (int i = 0; i < n; ++i) {
            const bool isTime = i + 1 < static_cast<int>(count) && TimeParameter(names[i + 1]);
            // A data size of 2^31 - 1 makes a 2 GiB zero-filled array on each
            // call; 64 MiB stands for huge here (giants are tested apart).
            const bool isSize = (member == L"SetSize" || (member == L"Length" && put)) &&
                                label == std::string("I4 max");
            // Profile members write to the file they name, or to the system's
            // profile when it is left out: they get a file of their own.
            const bool isProfile = i + 1 < static_cast<int>(count) &&
                                   _wcsicmp(names[i + 1], L"FileName") == 0 &&
                                   std::wstring(GetParam()) == L"Corvane.INIFile";
            args.push_back(isTime      ? Arg(0)
                           : isSize    ? Arg(1 << 26)
                           : isProfile ? Arg(profilePath.c_str())
                                       : make());
          }
          std::vector<VARIANT> raw(args.size());
          for (size_t i = 0; i < args.size(); ++i) raw[args.size() - 1 - i] = args[i].v;
          DISPID putId = DISPID_PROPERTYPUT;
          DISPPARAMS dp{raw.data(), put ? &putId : nullptr, static_cast<UINT>(raw.size()),
                        put && n ? 1u : 0u};
          UniqueVariant result;
          EXCEPINFO ex{};
          UINT argErr = 0;
          // A fresh object for each call, so a huge size set by one call
          // does not slow down every call after it.
          ComPtr<IDispatch> target = CreateObject(GetParam());
          ASSERT_TRUE(target);
          const HRESULT hr =
              target->Invoke(func->memid, IID_NULL, 0, static_cast<WORD>(func->invkind), &dp,
                             put ? nullptr : result.get(), &ex, &argErr);
          ++tally.calls;
          if (hr == S_OK) {
            ++tally.ok;
          } else {
            ++tally.failed;
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            if (hr == DISP_E_EXCEPTION) {
              EXPECT_TRUE(FAILED(ex.scode)) << std::hex << ex.scode;
            }
          }
          SysFreeString(ex.bstrDescription);
          SysFreeString(ex.bstrSource);
          SysFreeString(ex.bstrHelpFile);
          if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "member " << std::string(member.begin(), member.end()) << " with " << n
                          << " x " << label;
            break;
          }
        }
      }
    }
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    info->ReleaseFuncDesc(func);
  }
  info->ReleaseTypeAttr(attr);
  std::printf("%ls: %d calls, %d succeeded, %d failed cleanly\n", GetParam(), tally.calls, tally.ok,
              tally.failed);
  EXPECT_GT(tally.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(AllClasses, BadInput,
                         ::testing::Values(L"Corvane.ByteArray", L"Corvane.ZLib",
                                           L"Corvane.LogFile", L"Corvane.Kernel",
                                           L"Corvane.Process", L"Corvane.Thread",
                                           L"Corvane.INIFile", L"Corvane.Advapi"),
                         [](const auto& info) {
                           std::wstring w = info.param;
                           return std::string(w.begin() + 8, w.end());
                         });

}  // namespace
}  // namespace corvane::test

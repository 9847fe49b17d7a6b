// Every member of every class, called late-bound with every kind of
// automation value, with missing and with extra arguments: the process must
// survive, each call must end in S_OK or a failure HRESULT, the calls whose
// outcome the dispatch rules fix (an extra argument, a value that no
// conversion makes into the parameter's type) end in that HRESULT, and the
// objects answer correctly afterwards.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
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
  int calls = 0, ok = 0, failed = 0, known = 0;
};

// Members that dispatch their own arguments: the rules below are the type
// information's and need not hold for them.
bool OwnDispatch(const std::wstring& progId, const std::wstring& member) {
  return (progId == L"Corvane.Kernel" && member == L"CreateProcess") ||
         (progId == L"Corvane.Advapi" && member == L"LogonUser");
}

// Parameter types that hold one plain value (no VARIANT, no array, no object).
bool Scalar(VARTYPE vt) {
  static const VARTYPE kScalars[] = {VT_I2,   VT_I4,  VT_R4, VT_R8,  VT_CY,  VT_DATE, VT_BSTR,
                                     VT_BOOL, VT_UI1, VT_I1, VT_UI2, VT_UI4, VT_INT,  VT_UINT};
  return std::find(std::begin(kScalars), std::end(kScalars), vt) != std::end(kScalars);
}

bool Numeric(VARTYPE vt) { return Scalar(vt) && vt != VT_BSTR; }

// The result that the dispatch rules fix for a call, when they fix one: a
// method called without its required arguments is a wrong count, a property
// put without its value a missing parameter; an array of variants (no
// conversion makes it a plain value) or a text that is no number, given for
// a plain parameter, is a type mismatch. (An extra argument is no rule:
// Wine's dispatch ignores it, or reads it as an index into the result.)
std::optional<HRESULT> KnownResult(const FUNCDESC* func, const std::vector<Arg>& args, bool put) {
  const int params = func->cParams;
  const int n = static_cast<int>(args.size());
  if (func->cParamsOpt == -1) return std::nullopt;
  if (n == 0 && params > func->cParamsOpt) {
    return put ? DISP_E_PARAMNOTFOUND : DISP_E_BADPARAMCOUNT;
  }
  if (n != params) return std::nullopt;
  for (int i = 0; i < n; ++i) {
    const VARTYPE type = func->lprgelemdescParam[i].tdesc.vt;
    const VARIANT& v = args[i].v;
    if (Scalar(type) && V_VT(&v) == (VT_ARRAY | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
    if (Numeric(type) && V_VT(&v) == VT_BSTR && V_BSTR(&v) && wcscmp(V_BSTR(&v), L"abc") == 0) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  return std::nullopt;
}

// Calls whose answers are known, for each class: made on an object after
// bad calls, they show that the calls left it working.
void ExpectAnswers(const std::wstring& progId, IDispatch* o, const std::wstring& profilePath) {
  SCOPED_TRACE(testing::Message() << "answers after the sweep: "
                                  << std::string(progId.begin(), progId.end()));
  auto longOf = [](const CallResult& r) {
    return V_VT(r.value.get()) == VT_I4 ? V_I4(r.value.get()) : LONG(0x7EEEEEEE);
  };
  if (progId == L"Corvane.ByteArray") {
    EXPECT_EQ(Put(o, L"CodePage", {0}).hr, S_OK);  // the last call may have set another
    EXPECT_EQ(Put(o, L"String", {L"AB"}).hr, S_OK);
    EXPECT_EQ(longOf(Get(o, L"Length")), 2);
    CallResult b = Get(o, L"ByteArray", {2});
    EXPECT_EQ(V_VT(b.value.get()), VT_UI1);
    EXPECT_EQ(V_UI1(b.value.get()), 'B');
  } else if (progId == L"Corvane.ZLib") {
    CallResult packed = Method(o, L"Compress", {Arg::Array(MakeBytes({1, 2, 3})), -1, 0});
    ASSERT_EQ(packed.hr, S_OK);
    CallResult unpacked = Method(o, L"UnCompress", {Arg(*packed.value.get()), 0});
    ASSERT_EQ(unpacked.hr, S_OK);
    EXPECT_EQ(BytesOf(unpacked.value.get()), std::string("\1\2\3", 3));
  } else if (progId == L"Corvane.LogFile") {
    EXPECT_EQ(Put(o, L"LineBegin", {8}).hr, S_OK);
    EXPECT_EQ(longOf(Get(o, L"LineBegin")), 8);
  } else if (progId == L"Corvane.Kernel") {
    CallResult current = Get(o, L"CurrentProcess");
    ASSERT_EQ(V_VT(current.value.get()), VT_DISPATCH);
    EXPECT_EQ(longOf(Get(V_DISPATCH(current.value.get()), L"ID")),
              static_cast<LONG>(GetCurrentProcessId()));
  } else if (progId == L"Corvane.Process") {
    EXPECT_EQ(longOf(Get(o, L"ID")), static_cast<LONG>(GetCurrentProcessId()));
  } else if (progId == L"Corvane.Thread") {
    EXPECT_EQ(longOf(Get(o, L"ID")), static_cast<LONG>(GetCurrentThreadId()));
  } else if (progId == L"Corvane.INIFile") {
    CallResult r = Method(o, L"GetProfileString", {L"none", L"none", L"dflt", profilePath.c_str()});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(Bstr(r.value.get()), L"dflt");
  } else if (progId == L"Corvane.Advapi") {
    char name[256];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetUserNameA(name, &size));
    CallResult r = Get(o, L"UserName");
    EXPECT_EQ(Bstr(r.value.get()), std::wstring(name, name + strlen(name)));
  } else {
    ADD_FAILURE() << "no known answer for this class";
  }
}

class BadInput : public ComTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(BadInput, EveryMemberSurvivesEveryValue) {
  ObjectArgumentsOfFailedCallsStayReferenced();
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
  TypeAttr attr(info.get());
  ASSERT_EQ(info->GetTypeAttr(attr.put()), S_OK);
  Tally tally;
  // An object to hand over as an argument value.
  ComPtr<IDispatch> other = CreateObject(L"Corvane.ByteArray");
  const auto values = Values(other.get());
  for (UINT f = 0; f < attr->cFuncs; ++f) {
    FuncDesc func(info.get());
    ASSERT_EQ(info->GetFuncDesc(f, func.put()), S_OK);
    const std::vector<std::wstring> names = MemberNames(info.get(), func->memid);
    const int count = static_cast<int>(names.size());
    const std::wstring member = count ? names[0] : L"";
    if (func->memid >= 0x60000000 || Skipped(GetParam(), member)) {
      // IDispatch's own functions and the skipped ones.
    } else {
      const bool put = func->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
      const int params = func->cParams;
      const bool vararg = func->cParamsOpt == -1;
      std::vector<int> counts = {0, params, params + 1};
      if (vararg) counts = {0, 1, 3};
      for (int n : counts) {
        ComPtr<IDispatch> last;  // the object of the last call
        for (const auto& [label, make] : values) {
          std::vector<Arg> args;
          for (int i = 0; i < n; ++i) {
            const bool isTime = i + 1 < count && TimeParameter(names[i + 1]);
            // A data size of 2^31 - 1 makes a 2 GiB zero-filled array on each
            // call; 64 MiB stands for huge here (giants are tested apart).
            const bool isSize = (member == L"SetSize" || (member == L"Length" && put)) &&
                                label == std::string("I4 max");
            // Profile members write to the file they name, or to the system's
            // profile when it is left out: they get a file of their own.
            const bool isProfile = i + 1 < count &&
                                   _wcsicmp(names[i + 1].c_str(), L"FileName") == 0 &&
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
          UniqueExcepInfo ex;
          UINT argErr = 0;
          // A fresh object for each call, so a huge size set by one call
          // does not slow down every call after it.
          ComPtr<IDispatch> target = CreateObject(GetParam());
          ASSERT_TRUE(target);
          const HRESULT hr =
              target->Invoke(func->memid, IID_NULL, 0, static_cast<WORD>(func->invkind), &dp,
                             put ? nullptr : result.get(), ex.get(), &argErr);
          ++tally.calls;
          const std::optional<HRESULT> known =
              OwnDispatch(GetParam(), member) ? std::nullopt : KnownResult(func.get(), args, put);
          if (known) {
            ++tally.known;
            EXPECT_EQ(hr, *known) << std::hex << hr;
          }
          if (hr == S_OK) {
            ++tally.ok;
          } else {
            ++tally.failed;
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            if (hr == DISP_E_EXCEPTION) {
              EXPECT_TRUE(FAILED(ex->scode)) << std::hex << ex->scode;
            }
          }
          last = target;
          if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "member " << std::string(member.begin(), member.end()) << " with " << n
                          << " x " << label;
            break;
          }
        }
        if (last) ExpectAnswers(GetParam(), last.get(), profilePath);
      }
    }
  }
  std::printf("%ls: %d calls, %d succeeded, %d failed cleanly, %d with a known result\n",
              GetParam(), tally.calls, tally.ok, tally.failed, tally.known);
  EXPECT_GT(tally.calls, 0);
  EXPECT_GT(tally.known, 0);
  // A new object answers after the sweep too.
  ExpectAnswers(GetParam(), CreateObject(GetParam()).get(), profilePath);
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

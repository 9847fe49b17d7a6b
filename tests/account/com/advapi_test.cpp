// Advapi: user name, impersonation and reverting under Wine, and LogonUser
// through its seams (Wine's logon accepts everybody and its tokens cannot be
// impersonated).
#include <string>
#include <vector>

#include "Corvane.h"
#include "account/advapi_seams.h"
#include "frame/classes.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

// What the replaced logon function was handed.
struct LogonCall {
  int calls = 0;
  bool userNull = false, domainNull = false, passwordNull = false;
  std::wstring user, domain, password;
  const wchar_t* passwordAt = nullptr;  // where the password was read
  DWORD type = 0, provider = 99;
  bool impersonatingAtCall = false;
};
LogonCall g_call;
DWORD g_failWith = 0;  // 0: the fake logon succeeds

bool ThreadImpersonates() {
  UniqueHandle token;
  return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put());
}

BOOL WINAPI FakeLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD type, DWORD provider,
                      PHANDLE token) {
  ++g_call.calls;
  g_call.userNull = !user;
  g_call.domainNull = !domain;
  g_call.passwordNull = !password;
  g_call.user = user ? user : L"";
  g_call.domain = domain ? domain : L"";
  g_call.password = password ? password : L"";
  g_call.passwordAt = password;
  g_call.type = type;
  g_call.provider = provider;
  g_call.impersonatingAtCall = ThreadImpersonates();
  if (g_failWith) {
    SetLastError(g_failWith);
    return FALSE;
  }
  // A real token the caller owns: a duplicate of the process's own.
  UniqueHandle process;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, process.put())) return FALSE;
  return DuplicateTokenEx(process.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                          TokenPrimary, token);
}

class AdvapiTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    g_call = LogonCall{};
    g_failWith = 0;
    advapi_ = CreateObject(L"Corvane.Advapi");
    ASSERT_TRUE(advapi_);
  }
  // The seams reach the library's code linked into this program, so tests
  // that use them take an object made by that code, not by the DLL.
  void UseLinkedObject() {
    advapi_.reset();
    ASSERT_EQ(CreateAdvapiInstance(nullptr, IID_IDispatch, advapi_.put_void()), S_OK);
    SetLogonFunctionForTest(FakeLogon);
  }
  void TearDown() override {
    SetLogonFunctionForTest(nullptr);
    ::RevertToSelf();
    advapi_.reset();
    ComTest::TearDown();
  }
  // An impersonation token of the process's own user, owned by the test.
  static UniqueHandle OwnToken() {
    UniqueHandle process, token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, process.put())) return token;
    DuplicateTokenEx(process.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                     TokenImpersonation, token.put());
    return token;
  }
  void ExpectSystemError(const CallResult& r, DWORD code) {
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, HRESULT_FROM_WIN32(code));
    EXPECT_EQ(r.description, SystemMessage(code));
    EXPECT_EQ(r.source, L"Corvane.Advapi");
  }
  ComPtr<IDispatch> advapi_;
};

TEST_F(AdvapiTest, UserNameIsTheThreadsUser) {
  wchar_t expected[256];
  DWORD size = 256;
  ASSERT_TRUE(GetUserNameW(expected, &size));
  CallResult r = Get(advapi_.get(), L"UserName");
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_FALSE(Bstr(r.value.get()).empty());
  EXPECT_EQ(Bstr(r.value.get()), std::wstring(expected, expected + size - 1));
}

TEST_F(AdvapiTest, ImpersonatesAndReverts) {
  EXPECT_EQ(Method(advapi_.get(), L"RevertToSelf").hr, S_OK);  // nobody impersonated
  const UniqueHandle token = OwnToken();
  ASSERT_TRUE(token);
  ASSERT_EQ(Method(advapi_.get(), L"ImpersonateLoggedOnUser",
                   {static_cast<int>(HandleToLong(token.get()))})
                .hr,
            S_OK);
  EXPECT_TRUE(ThreadImpersonates());
  CallResult name = Get(advapi_.get(), L"UserName");
  EXPECT_EQ(name.hr, S_OK);
  EXPECT_FALSE(Bstr(name.value.get()).empty());
  EXPECT_EQ(Method(advapi_.get(), L"RevertToSelf").hr, S_OK);
  EXPECT_FALSE(ThreadImpersonates());
}

TEST_F(AdvapiTest, ImpersonatingNoTokenIsTheDescribedSystemError) {
  TakeErrorInfo();
  CallResult r = Method(advapi_.get(), L"ImpersonateLoggedOnUser", {0});
  ExpectSystemError(r, ERROR_INVALID_HANDLE);
  EXPECT_EQ(r.scode, static_cast<HRESULT>(0x80070006));
}

// Names and passwords reach the system as written, in any script.
TEST_F(AdvapiTest, LogonHandsDefaultsAndTheTextAsWrittenToTheSystem) {
  UseLinkedObject();
  struct Case {
    std::initializer_list<Arg> args;
    const wchar_t* domain;
    DWORD type;
  };
  const Case cases[] = {
      {{L"alice", L"s\u00e9cret"}, L"", 2},
      {{L"alice", L"s\u00e9cret", L"CORP"}, L"CORP", 2},
      {{L"alice", L"s\u00e9cret", Arg::Missing(), 3}, L"", 3},
      {{L"alice", L"s\u00e9cret", L"CORP", 5}, L"CORP", 5},
      {{L"alice", L"s\u00e9cret", L"", 77}, L"", 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type);
    g_call = LogonCall{};
    CallResult r = Method(advapi_.get(), L"LogonUser", c.args);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.user, L"alice");
    EXPECT_EQ(g_call.password, L"s\u00e9cret");
    EXPECT_FALSE(g_call.domainNull);
    EXPECT_EQ(g_call.domain, c.domain);
    EXPECT_EQ(g_call.type, c.type);
    EXPECT_EQ(g_call.provider, static_cast<DWORD>(LOGON32_PROVIDER_DEFAULT));
    // The token belongs to the caller and is a working token.
    const HANDLE token = LongToHandle(V_I4(r.value.get()));
    TOKEN_TYPE type;
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenType, &type, sizeof(type), &size));
    EXPECT_TRUE(CloseHandle(token));
  }
}

TEST_F(AdvapiTest, TokenOutlivesTheObject) {
  UseLinkedObject();
  CallResult r = Method(advapi_.get(), L"LogonUser", {L"alice", L"pw"});
  ASSERT_EQ(r.hr, S_OK);
  advapi_.reset();
  const HANDLE token = LongToHandle(V_I4(r.value.get()));
  TOKEN_TYPE type;
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenType, &type, sizeof(type), &size));
  EXPECT_TRUE(CloseHandle(token));
}

TEST_F(AdvapiTest, LogonWithNamedTypeAndNoDomainGivesTheEmptyDomain) {
  UseLinkedObject();
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"LogonUser"), const_cast<LPOLESTR>(L"LogonType")};
  DISPID ids[2];
  ASSERT_EQ(advapi_->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), S_OK);
  Arg type(4), password(L"pw"), user(L"bob");
  VARIANT args[] = {type.v, password.v, user.v};  // named first, then reversed positional
  DISPID named[] = {ids[1]};
  DISPPARAMS params{args, named, 3, 1};
  UniqueVariant result;
  ASSERT_EQ(advapi_->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                            result.get(), nullptr, nullptr),
            S_OK);
  const UniqueHandle token(LongToHandle(V_I4(result.get())));
  EXPECT_EQ(g_call.user, L"bob");
  EXPECT_EQ(g_call.password, L"pw");
  EXPECT_FALSE(g_call.domainNull);
  EXPECT_EQ(g_call.domain, L"");
  EXPECT_EQ(g_call.type, 4u);
}

TEST_F(AdvapiTest, NullStringsReachTheSystemAsNullExceptTheDomain) {
  UseLinkedObject();
  ComPtr<IAdvapi> itf;
  ASSERT_EQ(advapi_->QueryInterface(IID_IAdvapi, itf.put_void()), S_OK);
  LONG token = 0;
  ASSERT_EQ(itf->LogonUser(nullptr, nullptr, nullptr, 2, &token), S_OK);
  const UniqueHandle owned(LongToHandle(token));
  EXPECT_TRUE(g_call.userNull);
  EXPECT_TRUE(g_call.passwordNull);
  EXPECT_FALSE(g_call.domainNull);
  EXPECT_EQ(g_call.domain, L"");
}

TEST_F(AdvapiTest, FailedLogonRevertsFirstAndReportsTheSystemError) {
  UseLinkedObject();
  g_failWith = ERROR_LOGON_FAILURE;
  const UniqueHandle own = OwnToken();
  ASSERT_TRUE(own);
  ASSERT_TRUE(ImpersonateLoggedOnUser(own.get()));
  ASSERT_TRUE(ThreadImpersonates());
  CallResult r = Method(advapi_.get(), L"LogonUser", {L"alice", L"wrong"});
  ExpectSystemError(r, ERROR_LOGON_FAILURE);
  EXPECT_EQ(r.scode, static_cast<HRESULT>(0x8007052E));
  EXPECT_FALSE(g_call.impersonatingAtCall);
  EXPECT_FALSE(ThreadImpersonates());
}

// Names outside every ANSI code page reach the system whole, and the
// password is read from the caller's own string: no copy of it exists to
// outlive the call.
TEST_F(AdvapiTest, NamesAreWholeAndThePasswordIsNeverCopied) {
  UseLinkedObject();
  ComPtr<IAdvapi> itf;
  ASSERT_EQ(advapi_->QueryInterface(IID_IAdvapi, itf.put_void()), S_OK);
  UniqueBstr user(SysAllocString(L"\u0394\u03b7\u03bc\u03ae\u03c4\u03c1\u03b7\u03c2 \u674e")),
      password(SysAllocString(L"correct horse \u00e9 \U0001F600 battery")),
      domain(SysAllocString(L"\u041a\u043e\u0440\u043f"));
  for (DWORD fail : {0ul, static_cast<unsigned long>(ERROR_LOGON_FAILURE)}) {
    SCOPED_TRACE(fail);
    g_failWith = fail;
    g_call = LogonCall{};
    LONG token = 0;
    EXPECT_EQ(itf->LogonUser(user.get(), password.get(), domain.get(), 2, &token),
              fail ? HRESULT_FROM_WIN32(fail) : S_OK);
    const UniqueHandle owned(LongToHandle(token));
    EXPECT_EQ(g_call.user, user.get());
    EXPECT_EQ(g_call.domain, domain.get());
    EXPECT_EQ(g_call.passwordAt, password.get());
  }
}

// A NUL would make another user, domain or password of the text: refused
// before the system is called, and the description never shows the text.
TEST_F(AdvapiTest, ANulInANameOrPasswordIsRefused) {
  UseLinkedObject();
  // The NUL inside the text, or as its last character.
  auto withNul = [](const wchar_t* before, const wchar_t* after) {
    Arg arg;
    const std::wstring text = std::wstring(before) + std::wstring(1, L'\0') + after;
    V_VT(&arg.v) = VT_BSTR;
    V_BSTR(&arg.v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return arg;
  };
  struct Case {
    std::vector<Arg> args;
    const wchar_t* kind;
  } cases[] = {
      {{withNul(L"alice", L"tail"), L"pw", L"CORP"}, L"user name"},
      {{L"alice", withNul(L"s3cret", L"tail"), L"CORP"}, L"password"},
      {{L"alice", L"pw", withNul(L"CORP", L"tail")}, L"domain"},
      {{withNul(L"alice", L""), L"pw", L"CORP"}, L"user name"},
      {{L"alice", withNul(L"s3cret", L""), L"CORP"}, L"password"},
      {{L"alice", L"pw", withNul(L"CORP", L"")}, L"domain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    g_call = LogonCall{};
    CallResult r = Method(advapi_.get(), L"LogonUser", {c.args[0], c.args[1], c.args[2]});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, E_INVALIDARG);
    EXPECT_EQ(r.source, L"Corvane.Advapi");
    EXPECT_NE(r.description.find(std::wstring(L"The ") + c.kind + L" holds a NUL"),
              std::wstring::npos)
        << r.description;
    EXPECT_EQ(r.description.find(L"s3cret"), std::wstring::npos);
    EXPECT_EQ(g_call.calls, 0);
  }
}

// The system's own logon, with the system called directly as the oracle:
// the object succeeds exactly when the system does, with the system's code
// when it does not, and impersonation with its token ends as the system's
// own call ends. Under Wine the logon accepts any name and gives a token
// that impersonation refuses as an invalid handle.
TEST_F(AdvapiTest, SystemLogonMatchesTheSystem) {
  UniqueHandle direct;
  const BOOL accepted = LogonUserA("nobody-here", "", "wrong", LOGON32_LOGON_INTERACTIVE,
                                   LOGON32_PROVIDER_DEFAULT, direct.put());
  const DWORD logonCode = accepted ? 0 : GetLastError();
  CallResult r = Method(advapi_.get(), L"LogonUser", {L"nobody-here", L"wrong"});
  if (!accepted) {
    ExpectSystemError(r, logonCode);
    return;
  }
  ASSERT_EQ(r.hr, S_OK);
  const LONG token = V_I4(r.value.get());
  const UniqueHandle owned(LongToHandle(token));
  EXPECT_NE(token, 0);
  const DWORD impersonateCode = ImpersonateLoggedOnUser(LongToHandle(token)) ? 0 : GetLastError();
  RevertToSelf();
  CallResult imp = Method(advapi_.get(), L"ImpersonateLoggedOnUser", {static_cast<int>(token)});
  if (impersonateCode) {
    ExpectSystemError(imp, impersonateCode);
  } else {
    EXPECT_EQ(imp.hr, S_OK);
    EXPECT_EQ(Method(advapi_.get(), L"RevertToSelf").hr, S_OK);
  }
  if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) {
    EXPECT_EQ(impersonateCode, static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

}  // namespace
}  // namespace corvane::test

// Advapi: user name, impersonation and reverting under Wine, and LogonUser
// through its seams (Wine's logon accepts everybody and its tokens cannot be
// impersonated).
#include <string>
#include <vector>

#include "Corvane.h"
#include "account/advapi_seams.h"
#include "frame/ansi.h"
#include "frame/classes.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

// What the replaced logon function was handed.
struct LogonCall {
  int calls = 0;
  bool userNull = false, domainNull = false, passwordNull = false;
  std::string user, domain, password;
  DWORD type = 0, provider = 99;
  bool impersonatingAtCall = false;
};
LogonCall g_call;
DWORD g_failWith = 0;  // 0: the fake logon succeeds

// Released password buffers: whether each was all zeros, and its size.
struct Release {
  bool wiped;
  size_t size;
};
std::vector<Release> g_releases;

bool ThreadImpersonates() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
  CloseHandle(token);
  return true;
}

BOOL WINAPI FakeLogon(LPCSTR user, LPCSTR domain, LPCSTR password, DWORD type, DWORD provider,
                      PHANDLE token) {
  ++g_call.calls;
  g_call.userNull = !user;
  g_call.domainNull = !domain;
  g_call.passwordNull = !password;
  g_call.user = user ? user : "";
  g_call.domain = domain ? domain : "";
  g_call.password = password ? password : "";
  g_call.type = type;
  g_call.provider = provider;
  g_call.impersonatingAtCall = ThreadImpersonates();
  if (g_failWith) {
    SetLastError(g_failWith);
    return FALSE;
  }
  // A real token the caller owns: a duplicate of the process's own.
  HANDLE process = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process)) return FALSE;
  const BOOL ok = DuplicateTokenEx(process, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                                   TokenPrimary, token);
  CloseHandle(process);
  return ok;
}

void ObserveRelease(const char* buffer, size_t size) {
  bool zero = true;
  for (size_t i = 0; i < size; ++i) zero = zero && buffer[i] == 0;
  g_releases.push_back({zero, size});
}

class AdvapiTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    g_call = LogonCall{};
    g_failWith = 0;
    g_releases.clear();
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
    AnsiText::SetWipeObserverForTest(nullptr);
    ::RevertToSelf();
    advapi_.reset();
    ComTest::TearDown();
  }
  // An impersonation token of the process's own user, owned by the test.
  static HANDLE OwnToken() {
    HANDLE process = nullptr, token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process)) return nullptr;
    DuplicateTokenEx(process, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                     &token);
    CloseHandle(process);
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
  char expected[256];
  DWORD size = sizeof(expected);
  ASSERT_TRUE(GetUserNameA(expected, &size));
  CallResult r = Get(advapi_.get(), L"UserName");
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_FALSE(Bstr(r.value.get()).empty());
  EXPECT_EQ(Bstr(r.value.get()), std::wstring(expected, expected + size - 1));
}

TEST_F(AdvapiTest, ImpersonatesAndReverts) {
  EXPECT_EQ(Method(advapi_.get(), L"RevertToSelf").hr, S_OK);  // nobody impersonated
  HANDLE token = OwnToken();
  ASSERT_NE(token, nullptr);
  ASSERT_EQ(
      Method(advapi_.get(), L"ImpersonateLoggedOnUser", {static_cast<int>(HandleToLong(token))}).hr,
      S_OK);
  EXPECT_TRUE(ThreadImpersonates());
  CallResult name = Get(advapi_.get(), L"UserName");
  EXPECT_EQ(name.hr, S_OK);
  EXPECT_FALSE(Bstr(name.value.get()).empty());
  EXPECT_EQ(Method(advapi_.get(), L"RevertToSelf").hr, S_OK);
  EXPECT_FALSE(ThreadImpersonates());
  CloseHandle(token);
}

TEST_F(AdvapiTest, ImpersonatingNoTokenIsTheDescribedSystemError) {
  TakeErrorInfo();
  CallResult r = Method(advapi_.get(), L"ImpersonateLoggedOnUser", {0});
  ExpectSystemError(r, ERROR_INVALID_HANDLE);
  EXPECT_EQ(r.scode, static_cast<HRESULT>(0x80070006));
}

TEST_F(AdvapiTest, LogonHandsDefaultsAndAnsiTextToTheSystem) {
  UseLinkedObject();
  struct Case {
    std::initializer_list<Arg> args;
    const char* domain;
    DWORD type;
  };
  const Case cases[] = {
      {{L"alice", L"s\u00e9cret"}, "", 2},
      {{L"alice", L"s\u00e9cret", L"CORP"}, "CORP", 2},
      {{L"alice", L"s\u00e9cret", Arg::Missing(), 3}, "", 3},
      {{L"alice", L"s\u00e9cret", L"CORP", 5}, "CORP", 5},
      {{L"alice", L"s\u00e9cret", L"", 77}, "", 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.domain << "/" << c.type);
    g_call = LogonCall{};
    CallResult r = Method(advapi_.get(), L"LogonUser", c.args);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.user, "alice");
    EXPECT_EQ(g_call.password,
              "s\xe9"
              "cret");  // ANSI code page 1252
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
  EXPECT_EQ(g_call.user, "bob");
  EXPECT_EQ(g_call.password, "pw");
  EXPECT_FALSE(g_call.domainNull);
  EXPECT_EQ(g_call.domain, "");
  EXPECT_EQ(g_call.type, 4u);
  CloseHandle(LongToHandle(V_I4(result.get())));
}

TEST_F(AdvapiTest, NullStringsReachTheSystemAsNullExceptTheDomain) {
  UseLinkedObject();
  ComPtr<IAdvapi> itf;
  ASSERT_EQ(advapi_->QueryInterface(IID_IAdvapi, itf.put_void()), S_OK);
  LONG token = 0;
  ASSERT_EQ(itf->LogonUser(nullptr, nullptr, nullptr, 2, &token), S_OK);
  EXPECT_TRUE(g_call.userNull);
  EXPECT_TRUE(g_call.passwordNull);
  EXPECT_FALSE(g_call.domainNull);
  EXPECT_EQ(g_call.domain, "");
  CloseHandle(LongToHandle(token));
}

TEST_F(AdvapiTest, FailedLogonRevertsFirstAndReportsTheSystemError) {
  UseLinkedObject();
  g_failWith = ERROR_LOGON_FAILURE;
  HANDLE own = OwnToken();
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(ImpersonateLoggedOnUser(own));
  ASSERT_TRUE(ThreadImpersonates());
  CallResult r = Method(advapi_.get(), L"LogonUser", {L"alice", L"wrong"});
  ExpectSystemError(r, ERROR_LOGON_FAILURE);
  EXPECT_EQ(r.scode, static_cast<HRESULT>(0x8007052E));
  EXPECT_FALSE(g_call.impersonatingAtCall);
  EXPECT_FALSE(ThreadImpersonates());
  CloseHandle(own);
}

TEST_F(AdvapiTest, PasswordCopyIsWipedBeforeItIsFreed) {
  UseLinkedObject();
  AnsiText::SetWipeObserverForTest(ObserveRelease);
  const std::wstring password = L"correct horse \u00e9 battery";
  // Success, failure, and a password with a NUL (copied up to the NUL only).
  for (DWORD fail : {0ul, static_cast<unsigned long>(ERROR_LOGON_FAILURE)}) {
    g_failWith = fail;
    CallResult r = Method(advapi_.get(), L"LogonUser", {L"alice", password.c_str()});
    EXPECT_EQ(r.hr, fail ? DISP_E_EXCEPTION : S_OK);
    if (!fail) CloseHandle(LongToHandle(V_I4(r.value.get())));
  }
  ComPtr<IAdvapi> itf;
  ASSERT_EQ(advapi_->QueryInterface(IID_IAdvapi, itf.put_void()), S_OK);
  UniqueBstr user(SysAllocString(L"alice"));
  UniqueBstr withNul(SysAllocStringLen(L"ab\0cd", 5));
  LONG token = 0;
  g_failWith = 0;
  ASSERT_EQ(itf->LogonUser(user.get(), withNul.get(), nullptr, 2, &token), S_OK);
  EXPECT_EQ(g_call.password, "ab");
  CloseHandle(LongToHandle(token));

  ASSERT_EQ(g_releases.size(), 3u);
  const size_t sizes[] = {password.size() + 1, password.size() + 1, 3};
  for (size_t i = 0; i < g_releases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(g_releases[i].wiped);
    EXPECT_EQ(g_releases[i].size, sizes[i]);
  }
}

// What Wine's own logon shows: it accepts any name and password and gives a
// token that impersonation refuses.
TEST_F(AdvapiTest, SystemLogonUnderWine) {
  CallResult r = Method(advapi_.get(), L"LogonUser", {L"nobody-here", L"wrong"});
  if (r.hr == DISP_E_EXCEPTION) {  // a real logon refuses
    ExpectSystemError(r, static_cast<DWORD>(r.scode & 0xFFFF));
    return;
  }
  ASSERT_EQ(r.hr, S_OK);
  const LONG token = V_I4(r.value.get());
  EXPECT_NE(token, 0);
  CallResult imp = Method(advapi_.get(), L"ImpersonateLoggedOnUser", {static_cast<int>(token)});
  if (imp.hr == DISP_E_EXCEPTION) {
    ExpectSystemError(imp, static_cast<DWORD>(imp.scode & 0xFFFF));
  }
  CloseHandle(LongToHandle(token));
}

TEST_F(AdvapiTest, ErrorInfoIsSupportedForItsOwnInterfaceOnly) {
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(advapi_->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IAdvapi), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

}  // namespace
}  // namespace corvane::test

// The reporting operations: descriptions, sources and HRESULTs.
#include "Corvane.h"
#include "frame/errors.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

using Errors = ComTest;

TEST_F(Errors, SystemErrorCarriesTheSystemTextAndTheClassSource) {
  struct Case {
    DWORD code;
    unsigned hr;
  } cases[] = {{5, 0x80070005},
               {2, 0x80070002},
               {ERROR_BAD_EXE_FORMAT, 0x800700C1},  // a text with an insert
               {0x12345, 0x80072345},
               {0xFFFFFFFE, 0x8007FFFE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ReportSystemError(CLSID_ByteArray, c.code), static_cast<HRESULT>(c.hr));
    ErrorInfoText info = TakeErrorInfo();
    ASSERT_TRUE(info.present);
    EXPECT_EQ(info.description, SystemMessage(c.code));  // line end included
    EXPECT_EQ(info.source, L"Corvane.ByteArray");
    EXPECT_TRUE(IsEqualGUID(info.guid, GUID_NULL));
  }
  EXPECT_EQ(SystemMessage(5).substr(SystemMessage(5).size() - 2), L"\r\n");
  EXPECT_NE(SystemMessage(ERROR_BAD_EXE_FORMAT).find(L"%1"), std::wstring::npos);
}

// Names and values in descriptions: whole up to 300 characters, then cut
// with "...", never between the halves of a surrogate pair; a NUL as \0.
TEST_F(Errors, QuotedNamesAreCutAfterTheirFirstCharacters) {
  const std::wstring a300(300, L'a'), a299(299, L'a');
  const struct {
    std::wstring text;
    std::wstring quoted;
  } cases[] = {
      {L"", L"\"\""},
      {L"x.txt", L"\"x.txt\""},
      {std::wstring(L"a.txt\0", 6), L"\"a.txt\\0\""},
      {a300, L"\"" + a300 + L"\""},
      {a300 + L"b", L"\"" + a300 + L"...\""},
      {a299 + L"\U0001F600tail", L"\"" + a299 + L"...\""},
      {std::wstring(1000000, L'z'), L"\"" + std::wstring(300, L'z') + L"...\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.quoted) << c.text.size();
}

TEST_F(Errors, CodeZeroIsSuccessAndDepositsNothing) {
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(ReportSystemError(CLSID_ByteArray, 0), S_OK);
  EXPECT_FALSE(TakeErrorInfo().present);
  SetLastError(0);
  EXPECT_EQ(LastErrorResult(), S_OK);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(LastErrorResult(), static_cast<HRESULT>(0x80070005));
  EXPECT_FALSE(TakeErrorInfo().present);
}

TEST_F(Errors, OwnMessagesAndUnregisteredClasses) {
  EXPECT_EQ(Fail(CLSID_ByteArray, {"Index out of bounds.", kOperationFailed}),
            static_cast<HRESULT>(0x80040001));
  ErrorInfoText info = TakeErrorInfo();
  EXPECT_EQ(info.description, L"Index out of bounds.");
  EXPECT_EQ(info.source, L"Corvane.ByteArray");
  // A class id without a ProgID in the registry: no source.
  const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  RaiseErrorInfo(unknown, "ZLib data error.");
  info = TakeErrorInfo();
  EXPECT_EQ(info.description, L"ZLib data error.");
  EXPECT_EQ(info.source, L"");
  // Message texts are ANSI: characters of code page 1252 arrive intact.
  RaiseErrorInfo(CLSID_ByteArray, "caf\xE9");
  EXPECT_EQ(TakeErrorInfo().description, L"caf\u00e9");
}

// A failure held on a helper thread (as a worker of a member holds it) and
// raised on the calling thread: the row's text and source arrive with its
// code; a bare failure raised later leaves no stale description behind.
TEST_F(Errors, CarriedFailureArrivesOnTheCallingThreadWithItsDescription) {
  struct Work {
    CarriedFailure described;
    CarriedFailure bare;
    CarriedFailure success;
    static DWORD WINAPI Run(void* parameter) {
      Work& work = *static_cast<Work*>(parameter);
      const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      work.described.Hold(Fail(CLSID_ZLib, {"ZLib data error.", LibCode(-3)}));
      work.bare.Hold(FailBare(E_ACCESSDENIED));
      work.success.Hold(S_FALSE);
      if (SUCCEEDED(joined)) CoUninitialize();
      return 0;
    }
  } work;
  UniqueHandle thread(CreateThread(nullptr, 0, Work::Run, &work, 0, nullptr));
  ASSERT_TRUE(thread.valid());
  ASSERT_EQ(WaitForSingleObject(thread.get(), 30000), WAIT_OBJECT_0);

  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(work.described.failed());
  EXPECT_EQ(work.described.Raise(), LibCode(-3));
  ErrorInfoText info = TakeErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.description, L"ZLib data error.");
  EXPECT_EQ(info.source, L"Corvane.ZLib");

  Fail(CLSID_ByteArray, {"Index out of bounds.", kOperationFailed});
  EXPECT_EQ(work.bare.Raise(), E_ACCESSDENIED);
  EXPECT_FALSE(TakeErrorInfo().present);

  EXPECT_FALSE(work.success.failed());
  EXPECT_EQ(work.success.Raise(), S_FALSE);
}

TEST_F(Errors, LibraryCodes) {
  EXPECT_EQ(LibCode(VT_I4), static_cast<HRESULT>(0x80040003));
  EXPECT_EQ(LibCode(VT_ARRAY | VT_VARIANT), static_cast<HRESULT>(0x8004200C));
  EXPECT_EQ(LibCode(-3), static_cast<HRESULT>(0x8003FFFD));
  EXPECT_EQ(LibCode(-6), static_cast<HRESULT>(0x8003FFFA));
}

}  // namespace
}  // namespace corvane::test

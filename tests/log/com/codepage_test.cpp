// LogFile.CodePage (ILogFile2): UTF-8 lines, header and separators for text
// of every script, and today's ANSI bytes by default; never a look-alike.
#include <string>

#include "logtest.h"

namespace corvane::test {
namespace {

class LogCodePage : public LogTest {
 protected:
  void Set(const wchar_t* name, const Arg& value) {
    ASSERT_EQ(Put(log_.get(), name, {value}).hr, S_OK) << name;
  }
};

LONG CodePageOf(IDispatch* log) {
  CallResult r = Get(log, L"CodePage");
  EXPECT_EQ(r.hr, S_OK);
  return V_VT(r.value.get()) == VT_I4 ? V_I4(r.value.get()) : -2;
}

// The text in UTF-8 as the system encodes it.
std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr,
                      nullptr);
  return bytes;
}

// Whether bytes are valid UTF-8 throughout (as a strict decoder reads them).
bool IsValidUtf8(const std::string& bytes) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

const std::wstring kGreek = L"\u03b1\u03b2\u03b3";  // alpha beta gamma
const std::wstring kCjk = L"\u65e5\u672c\u8a9e";    // three CJK ideographs
const std::wstring kOutsideBmp = L"\xD83D\xDE00";   // U+1F600, a surrogate pair
const std::wstring kSeparator = L"\u00b7\u2192";    // middle dot, arrow

TEST_F(LogCodePage, Utf8WritesLinesHeaderAndSeparatorsOfMixedScriptsByteForByte) {
  Set(L"CodePage", 65001);
  Set(L"FieldSeparator", kSeparator.c_str());
  Set(L"FieldsHeaders", kGreek.c_str());
  Set(L"Encode", 0);
  UseTemplate(L"utf8.log");
  const std::wstring mixed = kGreek + L"-" + kCjk + L"-" + kOutsideBmp + L"-caf\u00e9";
  ASSERT_EQ(Method(log_.get(), L"Log", {mixed.c_str(), kCjk.c_str()}).hr, S_OK);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {mixed.c_str()}).hr, S_OK);
  const std::wstring date = L"2004-05-03+09:07:05";
  const std::wstring expected = L"#Software: Omnira Corvane log file\r\n#Version: 1.0\r\n#Date: " +
                                date + L"\r\n#Fields:" + kSeparator + L"datetime" + kSeparator +
                                kGreek + L"\r\n" + date + kSeparator + mixed + kSeparator + kCjk +
                                L"\r\n" + date + kSeparator + mixed + L"\r\n";
  const std::string written = Contents();
  EXPECT_EQ(written, Utf8(expected));
  EXPECT_TRUE(IsValidUtf8(written));
  // No byte-order mark: the file starts with the header's first character.
  EXPECT_EQ(written.substr(0, 1), "#");
}

TEST_F(LogCodePage, TheDefaultWritesTodaysAnsiBytesAndNoLookAlikes) {
  EXPECT_EQ(CodePageOf(log_.get()), 0);
  Set(L"FileBegin", L"");
  Set(L"LineBegin", 0);
  Set(L"Encode", 0);
  Set(L"FieldSeparator", L"\u00a7");  // in the ANSI code page
  UseTemplate(L"ansi.log");
  // Characters of the ANSI code page are its bytes; any other character is
  // the code page's default character, never a look-alike (the fullwidth
  // reverse solidus must not become a backslash, alpha not "a").
  ASSERT_EQ(Method(log_.get(), L"Log", {L"caf\u00e9", L"\uff3c\u03b1\u65e5"}).hr, S_OK);
  EXPECT_EQ(Contents(), "caf\xE9\xA7???\r\n");
}

TEST_F(LogCodePage, SettingsKeepTheirTextAcrossCodePages) {
  // A setting given while the ANSI code page is in force keeps every
  // character: switching to UTF-8 writes it whole.
  Set(L"FileBegin", L"");
  Set(L"LineBegin", 0);
  Set(L"FieldSeparator", kGreek.c_str());
  EXPECT_EQ(Bstr(Get(log_.get(), L"FieldSeparator").value.get()), kGreek);
  Set(L"CodePage", 65001);
  UseTemplate(L"switch.log");
  ASSERT_EQ(Method(log_.get(), L"Log", {L"a", L"b"}).hr, S_OK);
  EXPECT_EQ(Contents(), "a" + Utf8(kGreek) + "b\r\n");
}

TEST_F(LogCodePage, OnlyAnsiAndUtf8AreTaken) {
  const std::wstring message = L"CodePage must be 0 (the ANSI code page) or 65001 (UTF-8).";
  for (int page : {1, 1200, 1252, 65000, -1}) {
    ExpectError(Put(log_.get(), L"CodePage", {page}), E_INVALIDARG, message);
  }
  EXPECT_EQ(CodePageOf(log_.get()), 0);
  Set(L"CodePage", 65001);
  EXPECT_EQ(CodePageOf(log_.get()), 65001);
}

TEST_F(LogCodePage, TheObjectAnswersBothInterfaces) {
  ComPtr<ILogFile2> second;
  ASSERT_EQ(log_->QueryInterface(IID_ILogFile2, second.put_void()), S_OK);
  ComPtr<ILogFile> first;
  ASSERT_EQ(log_->QueryInterface(IID_ILogFile, first.put_void()), S_OK);
  ASSERT_EQ(second->put_CodePage(65001), S_OK);
  LONG page = 0;
  ASSERT_EQ(second->get_CodePage(&page), S_OK);
  EXPECT_EQ(page, 65001);
  ComPtr<IDispatch> registered = CreateObject(L"Corvane.LogFile");
  ASSERT_TRUE(registered);
  EXPECT_EQ(Put(registered.get(), L"CodePage", {65001}).hr, S_OK);
  EXPECT_EQ(CodePageOf(registered.get()), 65001);
}

}  // namespace
}  // namespace corvane::test

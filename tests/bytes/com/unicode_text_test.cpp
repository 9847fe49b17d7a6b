// Text becomes bytes without best fit: String put replaces what the code
// page lacks by its default character, an HMAC text key with such a
// character is refused, and a search needle with one is found nowhere.
// Needles of every kind find what they found before.
#include <string>

#include "bytes/com/bytes_helpers.h"
#include "frame/errors.h"
#include "frame/values.h"

namespace corvane::test {
namespace {

class UnicodeText : public ComTest {};

ComPtr<IDispatch> WithCodePage(const std::string& bytes, int codePage) {
  ComPtr<IDispatch> object = ByteArrayWith(bytes);
  EXPECT_EQ(Put(object.get(), L"CodePage", {codePage}).hr, S_OK);
  return object;
}

std::string HmacOf(IDispatch* data, const Arg& key) {
  CallResult r = Method(data, L"HMAC", {L"SHA-256", key});
  ComPtr<IDispatch> result = ObjectOf(r);
  return result ? DataOf(result.get()) : "<failed>";
}

TEST_F(UnicodeText, StringPutReplacesWhatTheCodePageLacksByItsDefaultCharacter) {
  const struct {
    int codePage;
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {1252, L"caf\u00e9", "caf\xE9"},
      // Look-alikes by best fit ("a", "\\", "\"", "A") must not appear.
      {1252, L"\u03b1\u03b2", "??"},
      {1252, L"x\uff3cy\uff02z", "x?y?z"},
      {1252, L"\u0100", "?"},
      {1251, L"\u0416\u00e9", "\xC6?"},
      {28597, L"\u03b1\u00e9", "\xE1?"},
      {1252, L"\xD83D\xDE00", "??"},  // outside the BMP: one for each of its two units
      // UTF-8 has every character; an unpaired surrogate becomes U+FFFD.
      {65001, L"\u03b1\xD83D\xDE00", "\xCE\xB1\xF0\x9F\x98\x80"},
      {65001, L"a\xD800z", "a\xEF\xBF\xBDz"},
      // 0 is the ANSI code page (1252 here), 1 the OEM one (437), each by
      // its own table.
      {0, L"\u00e9\u00c7", "\xE9\xC7"},
      {1, L"\u00e9\u00c7\u2592", "\x82\x80\xB1"},
  };
  ASSERT_EQ(GetACP(), 1252u);
  ASSERT_EQ(GetOEMCP(), 437u);
  for (const auto& c : cases) {
    ComPtr<IDispatch> object = WithCodePage("", c.codePage);
    ASSERT_EQ(Put(object.get(), L"String", {c.text}).hr, S_OK) << c.codePage;
    EXPECT_EQ(DataOf(object.get()), c.bytes) << c.codePage << " " << c.bytes;
  }
  // And back: the OEM bytes read as the OEM code page's characters.
  ComPtr<IDispatch> oem = WithCodePage("\x82\x80", 1);
  EXPECT_EQ(Bstr(Get(oem.get(), L"String").value.get()), L"\u00e9\u00c7");
}

// Text that must be exact (a key, a program's input, a needle) refuses an
// unpaired surrogate in UTF-8 as well: it has no bytes there, and U+FFFD's
// bytes (EF BF BD) would stand for another text.
TEST_F(UnicodeText, ExactTextRefusesAnUnpairedSurrogateInUtf8) {
  const std::wstring lone = L"k\xD800";
  std::string bytes;
  EXPECT_EQ(TextToCodePage(CP_UTF8, lone.data(), 2, Unrepresentable::kRefuse, &bytes),
            static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(TextToCodePage(CP_UTF8, lone.data(), 2, Unrepresentable::kReplace, &bytes), 0u);
  EXPECT_EQ(bytes, "k\xEF\xBF\xBD");

  ComPtr<IDispatch> utf8 = WithCodePage("message", 65001);
  ExpectError(Method(utf8.get(), L"HMAC", {L"SHA-256", lone.c_str()}),
              HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION),
              L"The key text has a character that the code page cannot represent. Give the key "
              L"as bytes or set CharSet to \"utf-8\".");
  ComPtr<IDispatch> kernel = CreateObject(L"Corvane.Kernel");
  ASSERT_TRUE(kernel);
  const CallResult run = Method(kernel.get(), L"Run",
                                {L"corvane-no-such-program.exe", lone.c_str(), Arg::Missing(),
                                 Arg::Missing(), Arg::Missing(), 65001});
  EXPECT_EQ(run.scode, HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)) << run.description;
}

TEST_F(UnicodeText, HmacRefusesAKeyTextItsCodePageCannotRepresent) {
  const std::wstring refused = L"\u03b1\u03b2-key";  // alpha beta
  const std::wstring lookAlike = L"a\u00df-key";     // what best fit made of it
  ComPtr<IDispatch> ansi = WithCodePage("message", 1252);
  const std::wstring message =
      L"The key text has a character that the code page cannot represent. Give the key as bytes "
      L"or set CharSet to \"utf-8\".";
  ExpectError(Method(ansi.get(), L"HMAC", {L"SHA-256", refused.c_str()}),
              HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), message);
  ExpectError(Method(ansi.get(), L"HMAC", {L"SHA-256", L"\uff3c"}),
              HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), message);
  // The look-alike is a key of its own; the refused text, in UTF-8, is
  // another, and its bytes are exactly the key.
  const std::string lookAlikeMac = HmacOf(ansi.get(), lookAlike.c_str());
  ComPtr<IDispatch> utf8 = WithCodePage("message", 65001);
  const std::string utf8Mac = HmacOf(utf8.get(), refused.c_str());
  EXPECT_EQ(lookAlikeMac, HmacOf(ansi.get(), BytesArg("a\xDF-key")));
  EXPECT_EQ(utf8Mac, HmacOf(utf8.get(), BytesArg("\xCE\xB1\xCE\xB2-key")));
  EXPECT_NE(lookAlikeMac, utf8Mac);
  EXPECT_EQ(lookAlikeMac.size(), 32u);
  EXPECT_EQ(utf8Mac.size(), 32u);
}

TEST_F(UnicodeText, NeedlesOfEveryKindAndUnicodeNeedlesFoundNowhere) {
  ComPtr<IDispatch> data = ByteArrayWith("a?b\\cBCxBC");
  ComPtr<IDispatch> needleObject = ByteArrayWith("BC");
  CallResult needleBytes = Get(needleObject.get(), L"ByteArray");
  Arg asArray(*needleBytes.value.get());
  const Arg needles[] = {Arg(L"BC"), BytesArg("BC"), asArray, Arg::Ref(&asArray.v)};
  for (const Arg& needle : needles) {
    EXPECT_EQ(LongOf(Method(data.get(), L"Find", {needle, 1})), 6) << V_VT(&needle.v);
    EXPECT_EQ(LongOf(Method(data.get(), L"Find", {needle, 7})), 9) << V_VT(&needle.v);
    EXPECT_EQ(LongOf(Method(data.get(), L"FindRev", {needle, 1})), 9) << V_VT(&needle.v);
    EXPECT_EQ(LongOf(Method(data.get(), L"FindRev", {needle, 3})), 6) << V_VT(&needle.v);
  }
  // A character the ANSI code page lacks matches no byte of the data: not
  // its best-fit look-alike ("a", "\\") nor the default character ("?").
  for (const wchar_t* needle : {L"\u03b1", L"\uff3c", L"\u0101?b", L"\u65e5"}) {
    EXPECT_EQ(LongOf(Method(data.get(), L"Find", {needle})), 0);
    EXPECT_EQ(LongOf(Method(data.get(), L"FindRev", {needle})), 0);
  }
  // The object itself is still no needle.
  ExpectError(Method(data.get(), L"Find", {needleObject.get()}), LibCode(VT_DISPATCH),
              L"Unknown array type.");
}

TEST_F(UnicodeText, ACharacterSetNameIsNeverALookAlike) {
  ComPtr<IDispatch> object = CreateRegisteredByteArray();
  // Fullwidth letters, which best fit reads as "utf-8".
  ExpectError(Put(object.get(), L"CharSet", {L"\uff55\uff54\uff46-8"}), E_INVALIDARG,
              L"Unknown character set.");
  EXPECT_EQ(LongOf(Get(object.get(), L"CodePage")), 0);
  ASSERT_EQ(Put(object.get(), L"CharSet", {L"utf-8"}).hr, S_OK);
  EXPECT_EQ(LongOf(Get(object.get(), L"CodePage")), 65001);
}

TEST_F(UnicodeText, RunRefusesInputTextItsCodePageLacksBeforeStartingAnything) {
  ComPtr<IDispatch> kernel = CreateObject(L"Corvane.Kernel");
  ASSERT_TRUE(kernel);
  // The program does not exist: the input is refused before it is looked for.
  const wchar_t* program = L"corvane-no-such-program.exe";
  const CallResult refused =
      Method(kernel.get(), L"Run",
             {program, L"\uff02 \u03b1", Arg::Missing(), Arg::Missing(), Arg::Missing(), 1252});
  EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(refused.scode, HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_FALSE(refused.description.empty());
  EXPECT_EQ(refused.source, L"Corvane.Kernel");
  const CallResult ansi =
      Method(kernel.get(), L"Run",
             {program, L"caf\u00e9", Arg::Missing(), Arg::Missing(), Arg::Missing(), 1252});
  EXPECT_NE(ansi.scode, HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
}

TEST_F(UnicodeText, ZLibStringSourcesStandInPercentForWhatTheAnsiCodePageLacks) {
  ComPtr<IDispatch> zlib = CreateObject(L"Corvane.ZLib");
  ASSERT_TRUE(zlib);
  CallResult packed =
      Method(zlib.get(), L"Compress", {L"caf\u00e9 \u03b1\uff3c\xD83D\xDE00", -1, 0});
  ASSERT_EQ(packed.hr, S_OK);
  CallResult unpacked = Method(zlib.get(), L"UnCompress", {Arg(*packed.value.get()), 0});
  ASSERT_EQ(unpacked.hr, S_OK);
  EXPECT_EQ(BytesOf(unpacked.value.get()), "caf\xE9 %%%%");
}

}  // namespace
}  // namespace corvane::test

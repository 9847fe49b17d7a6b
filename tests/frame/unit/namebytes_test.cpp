// Names as bytes: every UTF-16 unit comes back, and separators and '%' in
// the bytes are only ever the characters themselves.
#include <gtest/gtest.h>

#include <string>

#include "frame/portable/namebytes.h"

namespace corvane {
namespace {

std::string Bytes(const std::u16string& name) { return NameToBytes(name.data(), name.size()); }
std::u16string Name(const std::string& bytes) { return NameFromBytes(bytes.data(), bytes.size()); }

TEST(NameBytes, EveryNameRoundTrips) {
  const std::u16string names[] = {
      u"",
      u"plain\\a/b%Y.log",
      u"\u03b1\u03b2\u03b3 caf\u00e9",                     // Greek, Latin-1
      u"\u65e5\u672c\u8a9e",                               // CJK
      u"\U0001F600 \U00010348",                            // outside the BMP
      u"a\uff3cb\uff0fc\uff02d\uff1ae\uff0af\uff1f",       // fullwidth look-alikes
      std::u16string(1, char16_t(0xD800)) + u"x",          // unpaired high surrogate
      u"y" + std::u16string(1, char16_t(0xDFFF)),          // unpaired low surrogate
      std::u16string{char16_t(0xDC00), char16_t(0xD800)},  // reversed pair
      u"\uffff\u0080\u07ff\u0800",
  };
  for (const std::u16string& name : names) {
    const std::string bytes = Bytes(name);
    EXPECT_EQ(Name(bytes), name) << bytes;
    // Only the ASCII characters of the name give bytes below 0x80.
    std::string ascii;
    for (char16_t c : name) {
      if (c < 0x80) ascii.push_back(static_cast<char>(c));
    }
    std::string low;
    for (char b : bytes) {
      if (static_cast<unsigned char>(b) < 0x80) low.push_back(b);
    }
    EXPECT_EQ(low, ascii);
  }
}

TEST(NameBytes, KnownForms) {
  EXPECT_EQ(Bytes(u"a\u00e9"), "a\xc3\xa9");
  EXPECT_EQ(Bytes(u"\uff3c"), "\xef\xbc\xbc");
  EXPECT_EQ(Bytes(u"\U0001F600"), "\xf0\x9f\x98\x80");
  EXPECT_EQ(Bytes(std::u16string(1, char16_t(0xD800))), "\xed\xa0\x80");
}

TEST(NameBytes, BytesNoNameGivesBecomeReplacementCharacters) {
  const struct {
    std::string bytes;
    std::u16string name;
  } cases[] = {
      {"\x80x", u"\ufffdx"},          // a lone continuation byte
      {"\xc3", u"\ufffd"},            // cut short
      {"\xc0\xaf", u"\ufffd\ufffd"},  // an overlong '/'
      {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"\xff", u"\ufffd"},
  };
  for (const auto& c : cases) EXPECT_EQ(Name(c.bytes), c.name) << c.bytes;
}

}  // namespace
}  // namespace corvane

// The one UTF-8 codec: what becomes of lone surrogates and malformed bytes
// under each rule, and well-formedness.
#include <gtest/gtest.h>

#include <string>

#include "frame/portable/utf8.h"

namespace corvane::utf8 {
namespace {

const std::u16string kLoneHigh = std::u16string(1, char16_t(0xD800)) + u"x";

TEST(Utf8, LoneSurrogatesUnderEachRule) {
  const struct {
    LoneSurrogate rule;
    bool done;
    std::string bytes;
  } cases[] = {
      {LoneSurrogate::kReplace, true, "\xef\xbf\xbdx"},
      {LoneSurrogate::kKeep, true, "\xed\xa0\x80x"},
      {LoneSurrogate::kRefuse, false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Encode(kLoneHigh.data(), kLoneHigh.size(), c.rule, &out), c.done);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(Encoded(kLoneHigh, c.rule), c.bytes);
  }
  // A pair is one character under every rule.
  for (LoneSurrogate rule :
       {LoneSurrogate::kReplace, LoneSurrogate::kKeep, LoneSurrogate::kRefuse}) {
    EXPECT_EQ(Encoded(u"a\u00e9\u65e5\U0001F600", rule), "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80");
    EXPECT_EQ(Decoded("a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", rule), u"a\u00e9\u65e5\U0001F600");
  }
}

TEST(Utf8, MalformedBytesUnderEachRule) {
  const struct {
    std::string bytes;
    std::u16string replaced;
    std::u16string kept;  // differs where a surrogate's bytes are read back
  } cases[] = {
      {"\x80x", u"\ufffdx", u"\ufffdx"},
      {"a\xc3", u"a\ufffd", u"a\ufffd"},
      {"\xc0\xaf", u"\ufffd\ufffd", u"\ufffd\ufffd"},
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd", u"\ufffd\ufffd\ufffd\ufffd"},
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd", std::u16string(1, char16_t(0xD800))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Decoded(c.bytes, LoneSurrogate::kReplace), c.replaced);
    EXPECT_EQ(Decoded(c.bytes, LoneSurrogate::kKeep), c.kept);
    std::u16string refused = u"before";
    EXPECT_FALSE(Decode(c.bytes.data(), c.bytes.size(), LoneSurrogate::kRefuse, &refused));
    EXPECT_TRUE(Decoded(c.bytes, LoneSurrogate::kRefuse).empty());
    EXPECT_FALSE(IsWellFormed(c.bytes.data(), c.bytes.size()));
  }
  // A replacement character of the text itself is well-formed.
  EXPECT_TRUE(IsWellFormed("\xef\xbf\xbd", 3));
  EXPECT_TRUE(IsWellFormed("", 0));
}

}  // namespace
}  // namespace corvane::utf8

// Text into a code page whose conversion may write look-alikes: only bytes
// that read back as the text count; what the code page lacks becomes its
// default character, or the text is refused, never a look-alike.
#include <gtest/gtest.h>

#include <string>

#include "frame/portable/readback_text.h"

namespace corvane {
namespace {

// A small single-byte code page as a system converts into one without the
// no-best-fit flag: ASCII and "é" (0xE9) are its own; best fit writes "Ł"
// as "L", a fullwidth "Ａ" as "A" and a smiley (a surrogate pair) as ":";
// everything else becomes its default character "?".
class LookAlikePage final : public PlainCodePage {
 public:
  bool ToBytes(const char16_t* text, std::size_t length, std::string* bytes) const override {
    bytes->clear();
    for (std::size_t i = 0; i < length; ++i) {
      const char16_t c = text[i];
      if (c < 0x80) {
        bytes->push_back(static_cast<char>(c));
      } else if (c == u'\u00e9') {
        bytes->push_back('\xE9');
      } else if (c == u'\u0141') {
        bytes->push_back('L');
      } else if (c == u'\uff21') {
        bytes->push_back('A');
      } else if (c == 0xD83D && i + 1 < length && text[i + 1] == 0xDE00) {
        bytes->push_back(':');
        ++i;
      } else {
        bytes->push_back('?');
      }
    }
    return true;
  }
  bool ToText(const std::string& bytes, std::u16string* text) const override {
    text->clear();
    for (const char b : bytes) {
      const unsigned char u = static_cast<unsigned char>(b);
      text->push_back(u == 0xE9 ? u'\u00e9' : static_cast<char16_t>(u < 0x80 ? u : 0xFFFD));
    }
    return true;
  }
};

TEST(ReadBackText, WhatTheCodePageLacksIsItsDefaultCharacterOrRefusedNeverALookAlike) {
  const struct {
    std::u16string text;
    bool exact;            // every character has bytes of its own
    std::string replaced;  // the default character "?" where a character is lacking
  } cases[] = {
      {u"caf\u00e9 ?", true, "caf\xE9 ?"},
      {u"\u0141\u00f3d\u017a", false, "??d?"},  // not "Lod?"
      {u"x\uff21y", false, "x?y"},              // not "xAy"
      {u"a\U0001F600b", false, "a?b"},          // a pair is one character
      {u"k" + std::u16string(1, char16_t(0xD800)) + u"\u00e9", false, "k?\xE9"},  // unpaired
  };
  const LookAlikePage page;
  for (const auto& c : cases) {
    std::string bytes = "left over";
    EXPECT_EQ(ConvertReadBack(page, c.text.data(), c.text.size(), false, "?", &bytes),
              c.exact ? ReadBackResult::kExact : ReadBackResult::kReplaced);
    EXPECT_EQ(bytes, c.replaced);
    bytes = "left over";
    EXPECT_EQ(ConvertReadBack(page, c.text.data(), c.text.size(), true, "?", &bytes),
              c.exact ? ReadBackResult::kExact : ReadBackResult::kRefused);
    EXPECT_EQ(bytes, c.exact ? c.replaced : "");
  }
  // A caller's stand-in of two bytes (a double-byte code page's default).
  std::string bytes;
  const std::u16string text = u"\u0141x";
  EXPECT_EQ(ConvertReadBack(page, text.data(), text.size(), false, "\x81\x48", &bytes),
            ReadBackResult::kReplaced);
  EXPECT_EQ(bytes, "\x81\x48x");
}

}  // namespace
}  // namespace corvane

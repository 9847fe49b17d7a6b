// Hexadecimal text: two upper-case digits per byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bytes/portable/hex_text.h"

namespace corvane {
namespace {

TEST(HexText, EveryByteValue) {
  uint8_t bytes[256];
  for (int b = 0; b < 256; ++b) bytes[b] = static_cast<uint8_t>(b);
  std::u16string text(512, u'?');
  HexEncode(bytes, 256, text.data());
  for (int b = 0; b < 256; ++b) {
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", b);
    EXPECT_EQ(text[2 * b], static_cast<char16_t>(expected[0])) << b;
    EXPECT_EQ(text[2 * b + 1], static_cast<char16_t>(expected[1])) << b;
  }
}

TEST(HexText, SequencesAndEmpty) {
  const struct {
    std::string bytes;
    std::string hex;
  } cases[] = {
      {std::string("\x00\x1F\xA0\xFF", 4), "001FA0FF"},
      {"AB", "4142"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out(c.hex.size() + 1, '#');  // one guard character
    HexEncode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out.data());
    EXPECT_EQ(out, c.hex + "#");
  }
}

}  // namespace
}  // namespace corvane

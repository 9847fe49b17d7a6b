// Hexadecimal text: two upper-case digits per byte; reading either case with
// blanks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bytes/portable/hex_text.h"

namespace corvane {
namespace {

// Each byte b must become the two upper-case digits that %02X prints, at text positions 2b and
// 2b+1.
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
    // The guard must survive, so HexEncode writes exactly two characters per byte and nothing for
    // empty input.
    EXPECT_EQ(out, c.hex + "#");
  }
}

// Blanks (spaces, tabs, CR, LF) may fall anywhere, even between the two digits of one byte as in
// "\t4 142"; empty or all-blank text gives zero bytes.
TEST(HexText, ReadingTakesEitherCaseAndBlanks) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"001FA0FF", std::string("\x00\x1F\xA0\xFF", 4)},
      {u"00 1f a0 Ff\r\n", std::string("\x00\x1F\xA0\xFF", 4)},
      {u"\t4 142", "AB"},
      {u"", ""},
      {u"  ", ""},
  };
  for (const auto& c : cases) {
    // HexDecodedBound gives room for a text of that length; the '#' just past it must survive, so
    // decoding never writes beyond that bound.
    std::string out(HexDecodedBound(c.text.size()) + 1, '#');
    const TextDecodeResult r =
        HexDecode(c.text.data(), c.text.size(), reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(r.status, TextDecodeResult::kOk);
    EXPECT_EQ(out.substr(0, r.produced), c.bytes);
    EXPECT_EQ(out[HexDecodedBound(c.text.size())], '#');
  }
}

// The position is the index of the first refused character, or the text length when a digit is
// left over; a UTF-16 unit whose low byte is a hex digit is still refused, so the whole 16-bit
// unit is checked.
TEST(HexText, ReadingRefusesOtherCharactersAndAnOddCount) {
  const struct {
    std::u16string text;
    TextDecodeResult::Status status;
    std::size_t position;
  } cases[] = {
      {u"41 4G", TextDecodeResult::kBadCharacter, 4},
      {u"0x41", TextDecodeResult::kBadCharacter, 1},
      {u"41-42", TextDecodeResult::kBadCharacter, 2},
      {u"4\u0141", TextDecodeResult::kBadCharacter, 1},  // low byte is "A"
      {u"\u00e9", TextDecodeResult::kBadCharacter, 0},
      {u"414", TextDecodeResult::kIncomplete, 3},
      {u"4 1 4 ", TextDecodeResult::kIncomplete, 6},
  };
  for (const auto& c : cases) {
    std::string out(HexDecodedBound(c.text.size()), '#');
    const TextDecodeResult r =
        HexDecode(c.text.data(), c.text.size(), reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.position, c.position);
  }
}

}  // namespace
}  // namespace corvane

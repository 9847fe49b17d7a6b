// Base64 text: the RFC 4648 vectors both ways, and what reading accepts and
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "bytes/portable/base64_text.h"

namespace corvane {
namespace {

// The output is sized by Base64EncodedLength and prefilled with '?', so any character the encoder
// failed to write shows in the comparison.
std::u16string Encode(const std::string& bytes) {
  std::u16string text(Base64EncodedLength(bytes.size()), u'?');
  Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text.data());
  return text;
}

// Keeps the decoder's status and position together with only the bytes it reported as produced.
struct Decoded {
  TextDecodeResult result;
  std::string bytes;
};
Decoded Decode(const std::u16string& text) {
  // The bound is taken from the text alone, before decoding, and the output buffer is sized from
  // it.
  const std::size_t bound = Base64DecodedBound(text.data(), text.size());
  // If the decoder wrote past the bound, the '#' at out[bound] would be overwritten and the next
  // check would fail.
  std::string out(bound + 1, '#');  // one guard byte
  const TextDecodeResult r =
      Base64Decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(out[bound], '#') << "wrote past the bound";
  EXPECT_LE(r.produced, bound);
  // Bytes beyond r.produced are buffer filler and are dropped.
  return {r, out.substr(0, r.produced)};
}

// Shared by the tests below. Each entry pairs the raw bytes with their standard padded text.
const struct {
  std::string bytes;
  std::u16string text;
} kVectors[] = {
    {"", u""},
    {"f", u"Zg=="},
    {"fo", u"Zm8="},
    {"foo", u"Zm9v"},
    {"foob", u"Zm9vYg=="},
    {"fooba", u"Zm9vYmE="},
    {"foobar", u"Zm9vYmFy"},
    {std::string("\xFB\xFF\x00", 3), u"+/8A"},
};

TEST(Base64Text, PublishedVectorsBothWays) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(Encode(v.bytes), v.text);
    const Decoded d = Decode(v.text);
    EXPECT_EQ(d.result.status, TextDecodeResult::kOk);
    EXPECT_EQ(d.bytes, v.bytes);
    // Text without blanks is read into exactly the size of the bound.
    EXPECT_EQ(Base64DecodedBound(v.text.data(), v.text.size()), v.bytes.size());
  }
}

TEST(Base64Text, EveryByteValueRoundTrips) {
  std::string all(256, '\0');
  // Byte values run from 255 down to 0, so every prefix of length n holds the values 255 down to
  // 256 - n.
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(255 - b);
  // n takes the values 0, 37, ..., 222. 37 leaves remainder 1 when divided by 3, so the lengths
  // cover every remainder mod 3.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const Decoded d = Decode(Encode(all.substr(0, n)));
    EXPECT_EQ(d.result.status, TextDecodeResult::kOk);
    EXPECT_EQ(d.bytes, all.substr(0, n)) << n;
  }
}

TEST(Base64Text, ReadingAcceptsBlanksMissingPaddingAndTheUrlSafeAlphabet) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"Zm9v\r\nYmFy\r\n", "foobar"},
      {u" Z m 9 v\tY g = = ", "foob"},
      {u"Zg", "f"},
      {u"Zm8", "fo"},
      {u"Zg=", "f"},
      {u"-_8A", std::string("\xFB\xFF\x00", 3)},
      {u"+_8", "\xFB\xFF"},
      {u"QR==", "A"},  // bits beyond the last byte are ignored
      {u" \r\n", ""},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(c.text);
    // Printing the position shows where the decoder stopped when a case that should be accepted is
    // refused.
    EXPECT_EQ(d.result.status, TextDecodeResult::kOk) << d.result.position;
    EXPECT_EQ(d.bytes, c.bytes);
  }
}

// Positions here are 0-based indexes into the text, while the descriptions add one.
TEST(Base64Text, ReadingRefusesWithThePosition) {
  const struct {
    std::u16string text;
    TextDecodeResult::Status status;
    std::size_t position;
  } cases[] = {
      {u"Zm9v!mFy", TextDecodeResult::kBadCharacter, 4},
      {u"Zm9vYmF\u00e9", TextDecodeResult::kBadCharacter, 7},
      {u"Zm\u0141v", TextDecodeResult::kBadCharacter, 2},  // low byte is "A"
      {u"Zm9v.", TextDecodeResult::kBadCharacter, 4},
      {u"Zg==Zg==", TextDecodeResult::kBadCharacter, 4},  // digits after padding
      {u"Zg= a", TextDecodeResult::kBadCharacter, 4},
      {u"=", TextDecodeResult::kBadCharacter, 0},
      {u"Zm9v=", TextDecodeResult::kBadCharacter, 4},
      {u"Z===", TextDecodeResult::kBadCharacter, 1},
      {u"Zg===", TextDecodeResult::kBadCharacter, 4},  // more padding than missing
      {u"Zm8==", TextDecodeResult::kBadCharacter, 4},
      {u"Zm9vY", TextDecodeResult::kIncomplete, 5},
      {u"Z", TextDecodeResult::kIncomplete, 1},
      {std::u16string(u"Zm\0v", 4), TextDecodeResult::kBadCharacter, 2},
  };
  // kIncomplete reports the text length as its position, for example 5 for "Zm9vY". An embedded
  // NUL is refused at its own index, so the length comes from the size and not from a terminator.
  for (const auto& c : cases) {
    const Decoded d = Decode(c.text);
    EXPECT_EQ(d.result.status, c.status) << d.bytes;
    EXPECT_EQ(d.result.position, c.position) << d.bytes;
  }
}

TEST(TextRefusals, DescriptionsNameTheFormThePositionAndTheCharacter) {
  using R = TextDecodeResult;
  // Each refusal's position goes into the description as position + 1: 4 becomes 5, and 1234567
  // becomes 1234568.
  const struct {
    TextForm form;
    R result;
    uint32_t character;
    const char* text;
  } cases[] = {
      {TextForm::kBase64, {R::kBadCharacter, 4, 3}, '!',
       "Invalid Base64 text: the character \"!\" at position 5 is not allowed."},
      {TextForm::kBase64, {R::kBadCharacter, 0, 0}, 0xE9,
       "Invalid Base64 text: the character U+00E9 at position 1 is not allowed."},
      {TextForm::kHex, {R::kBadCharacter, 1234567, 0}, 0x2028,
       "Invalid hexadecimal text: the character U+2028 at position 1234568 is not allowed."},
      {TextForm::kHex, {R::kBadCharacter, 2, 1}, '"',
       "Invalid hexadecimal text: the character \"\"\" at position 3 is not allowed."},
      {TextForm::kBase64, {R::kIncomplete, 5, 3}, 0,
       "Invalid Base64 text: a single digit is left over at the end."},
      {TextForm::kHex, {R::kIncomplete, 3, 1}, 0, "Invalid hexadecimal text: odd number of digits."},
  };
  // Printable ASCII appears in double quotes, even a double quote itself, while other characters
  // appear as U+ followed by four hex digits.
  for (const auto& c : cases) EXPECT_EQ(DescribeRefusal(c.form, c.result, c.character), c.text);
}

}  // namespace
}  // namespace corvane

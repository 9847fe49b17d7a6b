// Base64 text: writing matches a plain bit-by-bit encoder and reads back to
// the same bytes; reading any text agrees with a plain reader that keeps
// every digit in a list first.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bytes/portable/base64_text.h"

namespace {
using corvane::TextDecodeResult;

// The index of each digit is its six-bit value. The writer uses only these 64, while DigitValue
// also reads '-' and '_' as 62 and 63.
const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitValue(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+' || c == u'-') return 62;
  if (c == u'/' || c == u'_') return 63;
  return -1;
}
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Takes six bits at a time, filling the last group with zero bits, then pads with '=' to a
// multiple of four. Example: the single byte 0x66 gives 011001 = 25 'Z' and 10 0000 = 32 'g', so
// "Zg==".
std::u16string ReferenceEncode(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t bit = 0; bit < 8 * size; bit += 6) {
    int v = 0;
    for (size_t k = bit; k < bit + 6; ++k) {
      const int b = k < 8 * size ? (data[k / 8] >> (7 - k % 8)) & 1 : 0;
      v = 2 * v + b;
    }
    text += static_cast<char16_t>(kDigits[v]);
  }
  while (text.size() % 4) text += u'=';
  return text;
}

struct Reference {
  TextDecodeResult::Status status;
  size_t position;
  std::vector<uint8_t> bytes;
};
// Keeps the digits up to the first '=' while skipping blanks. After the '=', only blanks and at
// most 4 - inGroup pads may follow, and only after at least two digits of a group. Bits then leave
// as whole bytes, and leftover bits are dropped: "Zg" gives 12 bits, the byte 0x66, and 4 unused
// bits.
Reference ReferenceDecode(const std::u16string& text) {
  std::vector<int> digits;
  size_t i = 0;
  for (; i < text.size() && text[i] != u'='; ++i) {
    if (IsBlank(text[i])) continue;
    const int v = DigitValue(text[i]);
    if (v < 0) return {TextDecodeResult::kBadCharacter, i, {}};
    digits.push_back(v);
  }
  if (i < text.size()) {
    const size_t inGroup = digits.size() % 4;
    if (inGroup < 2) return {TextDecodeResult::kBadCharacter, i, {}};
    size_t pads = 0;
    for (; i < text.size(); ++i) {
      if (IsBlank(text[i])) continue;
      if (text[i] != u'=' || ++pads > 4 - inGroup) return {TextDecodeResult::kBadCharacter, i, {}};
    }
  }
  // A lone digit in the last group cannot make a byte, so the result is reported at the end of the
  // text.
  if (digits.size() % 4 == 1) return {TextDecodeResult::kIncomplete, text.size(), {}};
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (int v : digits) {
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return {TextDecodeResult::kOk, text.size(), bytes};
}

void Check(bool condition) {
  if (!condition) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as bytes: writing and reading back.
  std::u16string text(corvane::Base64EncodedLength(size), u'?');
  corvane::Base64Encode(data, size, text.data());
  Check(text == ReferenceEncode(data, size));
  // The bound of the encoded text must equal the original size exactly, not just cover it.
  std::vector<uint8_t> back(corvane::Base64DecodedBound(text.data(), text.size()));
  Check(back.size() == size);
  const TextDecodeResult r = corvane::Base64Decode(text.data(), text.size(), back.data());
  Check(r.status == TextDecodeResult::kOk && r.produced == size);
  Check(std::equal(back.begin(), back.end(), data));

  // The input as text: a few letters, blanks and padding made likely, and
  // characters beyond 255 from the first byte of a pair.
  std::u16string input;
  static const char16_t kLikely[] = u"Zm9vYg==-_+/ \r\n";
  // Bytes from 0xF0 with a following byte become 0x100 to 0x10FF. Bytes from 0xE0 pick from
  // kLikely by their low four bits, where index 15 is its terminating zero, and the rest pass
  // through as characters.
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b >= 0xF0 && i + 1 < size) {
      input += static_cast<char16_t>(((b & 0x0F) << 8 | data[++i]) + 0x100);
    } else if (b >= 0xE0) {
      input += kLikely[b & 0x0F];
    } else {
      input += static_cast<char16_t>(b);
    }
  }
  const Reference expected = ReferenceDecode(input);
  const size_t bound = corvane::Base64DecodedBound(input.data(), input.size());
  // One guard byte past the bound catches any write beyond what Base64DecodedBound promised.
  std::vector<uint8_t> out(bound + 1, 0xA5);
  const TextDecodeResult got = corvane::Base64Decode(input.data(), input.size(), out.data());
  Check(out[bound] == 0xA5);
  // Status and position must agree even on failure, while the bytes are compared only on success.
  Check(got.status == expected.status && got.position == expected.position);
  if (got.status == TextDecodeResult::kOk) {
    Check(got.produced == expected.bytes.size());
    Check(std::equal(expected.bytes.begin(), expected.bytes.end(), out.begin()));
  }
  return 0;
}

// Hexadecimal text: exactly two digits per byte that read back to the byte;
// reading any text agrees with a plain reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bytes/portable/hex_text.h"

namespace {
using corvane::TextDecodeResult;

// Returns 0 to 15 for a hex digit of either case and -1 for anything else, so u'b' gives 11; the
// plain reader below uses it as its notion of a digit.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

void Check(bool condition) {
  if (!condition) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // HexEncode writes two characters per byte, so 2 * size holds all of them; byte 0x3C, for
  // example, becomes u'3' then u'C'.
  std::vector<char16_t> text(2 * size);
  corvane::HexEncode(data, size, text.data());
  for (size_t i = 0; i < size; ++i) {
    const int high = DigitValue(text[2 * i]), low = DigitValue(text[2 * i + 1]);
    Check(high >= 0 && low >= 0 && high * 16 + low == data[i]);
    // Digits and 'A' to 'F' all sort below 'a', so this holds only for upper-case output.
    Check(text[2 * i] < u'a' && text[2 * i + 1] < u'a');  // upper case
  }
  std::vector<uint8_t> back(corvane::HexDecodedBound(text.size()));
  TextDecodeResult r = corvane::HexDecode(text.data(), text.size(), back.data());
  // Reading the encoder's own text must succeed and give back exactly size bytes.
  Check(r.status == TextDecodeResult::kOk && r.produced == size);
  Check(std::equal(back.begin(), back.end(), data));

  // The input as text, characters beyond 255 from the first byte of a pair;
  // the plain reader keeps every digit first.
  std::u16string input;
  for (size_t i = 0; i < size; ++i) {
    // A byte from 0xF0 up with a byte after it makes one character above 255; 0xF3 0x41 gives (0x3
    // << 8 | 0x41) + 0x100 = 0x441.
    if (data[i] >= 0xF0 && i + 1 < size) {
      input += static_cast<char16_t>(((data[i] & 0x0F) << 8 | data[i + 1]) + 0x100);
      ++i;
    } else {
      input += static_cast<char16_t>(data[i]);
    }
  }
  std::vector<int> digits;
  TextDecodeResult::Status status = TextDecodeResult::kOk;
  size_t position = input.size();
  for (size_t i = 0; i < input.size(); ++i) {
    const char16_t c = input[i];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') continue;
    // The first non-digit that is not space, tab, CR or LF stops the read, and its index is the
    // expected position; without one, position stays input.size().
    if (DigitValue(c) < 0) {
      status = TextDecodeResult::kBadCharacter;
      position = i;
      break;
    }
    digits.push_back(DigitValue(c));
  }
  // An odd number of digits with no bad character is reported as incomplete.
  if (status == TextDecodeResult::kOk && digits.size() % 2) status = TextDecodeResult::kIncomplete;
  const size_t bound = corvane::HexDecodedBound(input.size());
  // One extra byte of 0xA5 past the bound catches any write beyond it.
  std::vector<uint8_t> out(bound + 1, 0xA5);
  r = corvane::HexDecode(input.data(), input.size(), out.data());
  Check(out[bound] == 0xA5);
  Check(r.status == status && r.position == position);
  // The count of bytes produced is compared only when the read succeeded.
  if (status == TextDecodeResult::kOk) {
    Check(r.produced == digits.size() / 2);
    for (size_t k = 0; k < r.produced; ++k) Check(out[k] == digits[2 * k] * 16 + digits[2 * k + 1]);
  }
  return 0;
}

// Hexadecimal text: exactly two digits per byte that read back to the byte.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bytes/portable/hex_text.h"

namespace {
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(2 * size);
  corvane::HexEncode(data, size, text.data());
  for (size_t i = 0; i < size; ++i) {
    const int high = DigitValue(text[2 * i]), low = DigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0 || high * 16 + low != data[i]) abort();
  }
  return 0;
}

/*
 * Checks format numbers, recognises the first two bytes of gzip and zlib streams, and turns a
 * format into zlib's windowBits value.
 */
#include "compress/portable/formats.h"

namespace corvane::formats {

bool FormatFromNumber(int32_t number, Format* format) {
  if (number < 0 || number > static_cast<int32_t>(Format::kAuto)) return false;
  *format = static_cast<Format>(number);
  return true;
}

bool StartsGZipMember(const uint8_t* data, size_t n) {
  return n >= 2 && data[0] == kGZipMagic0 && data[1] == kGZipMagic1;
}

bool StartsZLibStream(const uint8_t* data, size_t n) {
  if (n < 2) return false;
  const unsigned cmf = data[0], flg = data[1];
  // The low nibble 8 is deflate, a high nibble of at most 7 is a window of at most 32 KiB, and the
  // two bytes read as one number must divide by 31: for example 0x78 0x9C is 30876, which is 31 ×
  // 996.
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

Format Resolve(Format format, const uint8_t* data, size_t n) {
  if (format != Format::kAuto) return format;
  return StartsGZipMember(data, n) ? Format::kGZip : Format::kZLib;
}

int WindowBits(Format format) {
  constexpr int kWindow = 15;  // zlib's MAX_WBITS
  // 16 + 15 asks zlib for a gzip wrapper; a negative value means raw deflate with no wrapper.
  return format == Format::kGZip ? 16 + kWindow : format == Format::kDeflate ? -kWindow : kWindow;
}

}  // namespace corvane::formats

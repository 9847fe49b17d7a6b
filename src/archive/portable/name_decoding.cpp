/*
 * Turns stored entry-name bytes into UTF-16 and back. DecodeEntryName chooses UTF-8 or the CP437
 * table from the name's flag and host system. The UTF-8 conversions go through the frame's utf8
 * helpers, which put U+FFFD where text cannot be converted. IsAscii and IsUtf8 classify raw bytes.
 */
#include "archive/portable/name_decoding.h"

#include <cstdint>

#include "frame/portable/utf8.h"

namespace corvane::zip {

namespace {
// Bytes 0x80-0xFF of code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

std::u16string DecodeCp437(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    // Each byte gives exactly one UTF-16 unit, so the reserve is exact. Bytes below 0x80 keep
    // their code, and the rest index the table from 0.
    out.push_back(b < 0x80 ? static_cast<char16_t>(b) : kCp437High[b - 0x80]);
  }
  return out;
}

std::u16string DecodeUtf8(const std::string& bytes) {
  return utf8::Decoded(bytes, utf8::LoneSurrogate::kReplace);
}

std::string EncodeUtf8(const std::u16string& text) {
  return utf8::Encoded(text, utf8::LoneSurrogate::kReplace);
}

bool IsAscii(const std::string& bytes) {
  for (char c : bytes) {
    // Any byte with the high bit set makes the string non-ASCII; an empty string counts as ASCII.
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

bool IsUtf8(const std::string& bytes) { return utf8::IsWellFormed(bytes.data(), bytes.size()); }

std::u16string DecodeEntryName(const std::string& bytes, bool utf8Flag, uint8_t hostSystem) {
  constexpr uint8_t kUnix = 3;
  // The flag decides outright. Without it, a name made on Unix is tried as UTF-8, and one that is
  // not well-formed (a lone 0xE9 byte, say) falls back to CP437.
  if (utf8Flag || (hostSystem == kUnix && IsUtf8(bytes))) return DecodeUtf8(bytes);
  return DecodeCp437(bytes);
}

std::u16string ShowName(const std::u16string& name) {
  std::u16string shown = u"\"";
  for (size_t i = 0; i < name.size() && i < kShownLength; ++i) {
    if (name[i] == u'\0') {
      shown += u"\\0";
      continue;
    }
    shown.push_back(name[i]);
  }
  shown += name.size() > kShownLength ? u"...\"" : u"\"";
  return shown;
}

}  // namespace corvane::zip

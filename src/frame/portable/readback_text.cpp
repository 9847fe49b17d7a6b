#include "frame/portable/readback_text.h"

namespace corvane {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The bytes of text[0..length), when they read back as exactly that text.
bool ExactBytes(const PlainCodePage& page, const char16_t* text, std::size_t length,
                std::string* bytes) {
  bytes->clear();
  if (!page.ToBytes(text, length, bytes)) return false;
  std::u16string back;
  return page.ToText(*bytes, &back) && back == std::u16string(text, length);
}

}  // namespace

ReadBackResult ConvertReadBack(const PlainCodePage& page, const char16_t* text, std::size_t length,
                               bool refuse, const std::string& standIn, std::string* bytes) {
  if (ExactBytes(page, text, length, bytes)) return ReadBackResult::kExact;
  bytes->clear();
  if (refuse) return ReadBackResult::kRefused;
  // Character by character: each that reads back keeps its bytes.
  std::string one;
  for (std::size_t i = 0; i < length;) {
    // A pair is one character; an unpaired half is one of its own.
    const bool pair = IsHighSurrogate(text[i]) && i + 1 < length && IsLowSurrogate(text[i + 1]);
    const std::size_t units = pair ? 2 : 1;
    *bytes += ExactBytes(page, text + i, units, &one) ? one : standIn;
    i += units;
  }
  return ReadBackResult::kReplaced;
}

}  // namespace corvane

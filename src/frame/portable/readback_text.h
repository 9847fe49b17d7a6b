// Text into a code page that cannot be told to leave best fit out (the
// system refuses the no-best-fit flag for it): the system's plain
// conversion may write a look-alike for a character the code page lacks
// ("L" for "Ł"), so its bytes count only when they read back as exactly the
// text. A character that does not is the code page's default character, or
// the whole text is refused, as the caller's rule says: never a look-alike.
#pragma once

#include <cstddef>
#include <string>

namespace corvane {

// A code page's plain conversions, as the system offers them.
class PlainCodePage {
 public:
  virtual ~PlainCodePage() = default;
  // text[0..length) as bytes; false when the system converts nothing.
  virtual bool ToBytes(const char16_t* text, std::size_t length, std::string* bytes) const = 0;
  // bytes as text; false when the system converts nothing.
  virtual bool ToText(const std::string& bytes, std::u16string* text) const = 0;
};

enum class ReadBackResult {
  kExact,     // every character has its own bytes
  kReplaced,  // some characters became standIn
  kRefused,   // a character the code page lacks, and refuse was asked
};

// text[0..length) into *bytes through page. A character (a surrogate pair
// counts as one) whose bytes do not read back as itself becomes standIn,
// or, with refuse, the whole text is refused (*bytes then empty).
ReadBackResult ConvertReadBack(const PlainCodePage& page, const char16_t* text, std::size_t length,
                               bool refuse, const std::string& standIn, std::string* bytes);

}  // namespace corvane

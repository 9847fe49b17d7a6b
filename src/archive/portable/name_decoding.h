// Entry names as text: UTF-8 for names with the language-encoding flag,
// code page 437 (the original PC character set, which zip tools write when
// the flag is absent) for the others, and UTF-16 to UTF-8 for new names.
#pragma once

#include <string>

namespace corvane::zip {

// CP437 bytes as UTF-16; every byte has a character.
std::u16string DecodeCp437(const std::string& bytes);

// UTF-8 as UTF-16; a byte that does not start or continue a well-formed
// sequence becomes U+FFFD.
std::u16string DecodeUtf8(const std::string& bytes);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8(const std::u16string& text);

// True when every byte is below 0x80.
bool IsAscii(const std::string& bytes);

}  // namespace corvane::zip

// Entry names as text: UTF-8 for names with the language-encoding flag,
// code page 437 (the original PC character set, which zip tools write when
// the flag is absent) for the others, and UTF-16 to UTF-8 for new names.
#pragma once

#include <cstdint>
#include <string>

#include "frame/portable/shown_name.h"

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

// True when bytes are well-formed UTF-8.
bool IsUtf8(const std::string& bytes);

// An entry name as text: UTF-8 when the language-encoding flag is set, and
// also for names from Unix systems that are well-formed UTF-8 (zip tools
// there store the system's UTF-8 names without the flag); CP437 otherwise.
std::u16string DecodeEntryName(const std::string& bytes, bool utf8Flag, uint8_t hostSystem);

// A name as a description shows it: the frame's rule, the same for every
// class (frame/portable/shown_name.h).
using ::corvane::kShownLength;
using ::corvane::ShowName;

}  // namespace corvane::zip

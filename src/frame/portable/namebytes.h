// Names as bytes, for code that works on byte text (the log's date
// templates and folder splitting): every UTF-16 code unit of a name is kept,
// unpaired surrogates included, as the system keeps them in file names.
// ASCII stays one byte; every other character becomes bytes of 0x80 and
// above (UTF-8, with an unpaired surrogate written as its own three-byte
// form), so '%', '\' and '/' in the bytes are always the characters
// themselves and never part of another character.
#pragma once

#include <cstddef>
#include <string>

namespace corvane {

// text[0..length) as bytes.
std::string NameToBytes(const char16_t* text, std::size_t length);

// The name that bytes[0..length) stand for. Bytes that no name gives (not
// produced by NameToBytes) become U+FFFD each.
std::u16string NameFromBytes(const char* bytes, std::size_t length);

}  // namespace corvane

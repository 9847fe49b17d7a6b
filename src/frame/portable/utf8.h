// UTF-8 both ways, the library's one codec for it: names as bytes, entry
// names of archives, registration scripts, the trace. Each caller names what
// becomes of a lone surrogate (a UTF-16 code unit of a pair without its
// other half, which well-formed UTF-8 cannot hold).
#pragma once

#include <cstddef>
#include <string>

namespace corvane::utf8 {

enum class LoneSurrogate {
  // Written as U+FFFD; its three-byte form in UTF-8 is malformed.
  kReplace,
  // Written as the three bytes of its number and read back from them, as
  // the system keeps such units in file names.
  kKeep,
  // The conversion fails.
  kRefuse,
};

// text[0..length) as UTF-8 appended to *out. False only under kRefuse, for
// a lone surrogate (*out then holds the bytes before it).
bool Encode(const char16_t* text, std::size_t length, LoneSurrogate rule, std::string* out);

// bytes[0..length) as UTF-16 appended to *out. A byte that does not start or
// continue a well-formed sequence (overlong forms, numbers past U+10FFFF and,
// but under kKeep, surrogates) becomes U+FFFD; under kRefuse the conversion
// fails instead and returns false.
bool Decode(const char* bytes, std::size_t length, LoneSurrogate rule, std::u16string* out);

// The same for whole strings; under kRefuse a refused text gives an empty
// result.
std::string Encoded(const std::u16string& text, LoneSurrogate rule);
std::u16string Decoded(const std::string& bytes, LoneSurrogate rule);

// True when bytes[0..length) are well-formed UTF-8 (no surrogates).
bool IsWellFormed(const char* bytes, std::size_t length);

}  // namespace corvane::utf8

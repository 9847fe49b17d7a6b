/*
 * Encode joins surrogate pairs into code points, and Append writes each as one to four bytes.
 * Decode walks the bytes with Read, which checks one sequence's lead byte, continuation bytes and
 * range but leaves surrogates to the caller's rule. A byte that starts no accepted sequence costs
 * one U+FFFD and one step forward. Encoded and Decoded wrap both directions for whole strings.
 */
#include "frame/portable/utf8.h"

namespace corvane::utf8 {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void Append(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // A lone surrogate kept under kKeep lands here and is written as three bytes, like any other
    // unit below 0x10000.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void Append(char32_t c, std::u16string* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
    return;
  }
  // Example: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
  // 0xDE00.
  c -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

// The sequence that starts at bytes[0]: its character and its length, or
// length 0 when it is malformed.
struct Sequence {
  char32_t c = 0;
  std::size_t length = 0;
};

Sequence Read(const unsigned char* bytes, std::size_t available) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  // Leads 0xC0 and 0xC1 are refused because they could only give overlong two-byte forms, and
  // leads from 0xF5 up could only exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (length > available) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((bytes[k] & 0xC0) != 0x80) return {};
    c = (c << 6) | (bytes[k] & 0x3F);
  }
  // This catches overlong three- and four-byte forms: E0 80 80 decodes to 0, which is below 0x800.
  if (c < least || c > 0x10FFFF) return {};
  return {c, length};
}
}  // namespace

bool Encode(const char16_t* text, std::size_t length, LoneSurrogate rule, std::string* out) {
  out->reserve(out->size() + length);
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the
      // low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (IsSurrogate(c)) {
      if (rule == LoneSurrogate::kRefuse) return false;
      if (rule == LoneSurrogate::kReplace) c = kReplacement;
    }
    Append(c, out);
  }
  return true;
}

bool Decode(const char* bytes, std::size_t length, LoneSurrogate rule, std::u16string* out) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  out->reserve(out->size() + length);
  std::size_t i = 0;
  while (i < length) {
    const Sequence s = Read(data + i, length - i);
    // A surrogate is taken only under kKeep. Otherwise ED A0 80 gives three U+FFFD, since A0 and
    // 80 then fail as lead bytes.
    const bool taken = s.length && (!IsSurrogate(s.c) || rule == LoneSurrogate::kKeep);
    if (!taken) {
      if (rule == LoneSurrogate::kRefuse) return false;
      out->push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    Append(s.c, out);
    i += s.length;
  }
  return true;
}

std::string Encoded(const std::u16string& text, LoneSurrogate rule) {
  std::string out;
  // Encode has appended bytes up to the refused unit, so those partial bytes are dropped.
  if (!Encode(text.data(), text.size(), rule, &out)) out.clear();
  return out;
}

std::u16string Decoded(const std::string& bytes, LoneSurrogate rule) {
  std::u16string out;
  if (!Decode(bytes.data(), bytes.size(), rule, &out)) out.clear();
  return out;
}

bool IsWellFormed(const char* bytes, std::size_t length) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < length;) {
    const Sequence s = Read(data + i, length - i);
    // Surrogates are rejected here whatever the rule.
    if (!s.length || IsSurrogate(s.c)) return false;
    i += s.length;
  }
  return true;
}

}  // namespace corvane::utf8

// Base64 text of bytes (RFC 4648). Writing uses the standard alphabet with
// padding and no line breaks. Reading also takes the URL-safe alphabet ("-"
// and "_"), blanks and line breaks anywhere, and missing padding; any other
// character is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/portable/text_decoding.h"

namespace corvane {

namespace base64_detail {
inline constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using text_detail::kBlank;
using text_detail::kInvalid;
constexpr uint8_t kPad = 0x41;

constexpr text_detail::ReadingTable MakeClasses() {
  text_detail::ReadingTable classes = text_detail::BlankTable();
  for (int v = 0; v < 64; ++v)
    classes[static_cast<uint8_t>(kAlphabet[v])] = static_cast<uint8_t>(v);
  classes['-'] = 62;  // the URL-safe alphabet
  classes['_'] = 63;
  classes['='] = kPad;
  return classes;
}

// The class of every character below 256: digit values 0-63, kBlank, kPad
// or kInvalid. Every class but a digit has bit 6 or 7 set, so four
// characters are all digits exactly when their classes ORed together stay
// below 64.
inline constexpr text_detail::ReadingTable kClasses = MakeClasses();

template <class Char>
uint8_t ClassOf(Char c) {
  return text_detail::ClassIn(kClasses, c);
}
}  // namespace base64_detail

// Characters that Base64Encode writes for count bytes: four for every three
// bytes begun.
constexpr std::size_t Base64EncodedLength(std::size_t count) { return (count + 2) / 3 * 4; }

// Writes Base64EncodedLength(count) characters to out in one pass.
template <class Char>
void Base64Encode(const uint8_t* bytes, std::size_t count, Char* out) {
  using base64_detail::kAlphabet;
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3, out += 4) {
    const uint32_t w = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out[0] = static_cast<Char>(kAlphabet[w >> 18]);
    out[1] = static_cast<Char>(kAlphabet[(w >> 12) & 63]);
    out[2] = static_cast<Char>(kAlphabet[(w >> 6) & 63]);
    out[3] = static_cast<Char>(kAlphabet[w & 63]);
  }
  const std::size_t rest = count - i;
  if (rest == 0) return;
  const uint32_t w = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
  out[0] = static_cast<Char>(kAlphabet[w >> 18]);
  out[1] = static_cast<Char>(kAlphabet[(w >> 12) & 63]);
  out[2] = static_cast<Char>(rest == 2 ? kAlphabet[(w >> 6) & 63] : '=');
  out[3] = static_cast<Char>('=');
}

// The number of bytes that Base64Decode produces for text without blanks,
// and an upper bound for any text: trailing blanks and padding do not count.
template <class Char>
std::size_t Base64DecodedBound(const Char* text, std::size_t length) {
  using namespace base64_detail;
  while (length > 0) {
    const uint8_t c = ClassOf(text[length - 1]);
    if (c != kBlank && c != kPad) break;
    --length;
  }
  return length / 4 * 3 + (length % 4 > 1 ? length % 4 - 1 : 0);
}

// Reads Base64 text into out, which has room for Base64DecodedBound bytes.
// Digits after padding, padding after fewer than two digits of a group, more
// padding than the group lacks and a single digit in the last group are
// refused; bits beyond the last byte are ignored.
template <class Char>
TextDecodeResult Base64Decode(const Char* text, std::size_t length, uint8_t* out) {
  using namespace base64_detail;
  std::size_t i = 0, produced = 0;
  uint32_t group = 0;
  int digits = 0;  // digits of the group begun
  while (i < length) {
    if (digits == 0) {
      // Whole groups of four digits in a row, the common case.
      while (i + 4 <= length) {
        const uint8_t a = ClassOf(text[i]), b = ClassOf(text[i + 1]), c = ClassOf(text[i + 2]),
                      d = ClassOf(text[i + 3]);
        if ((a | b | c | d) >= 64) break;
        const uint32_t w = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
        out[produced] = static_cast<uint8_t>(w >> 16);
        out[produced + 1] = static_cast<uint8_t>(w >> 8);
        out[produced + 2] = static_cast<uint8_t>(w);
        produced += 3;
        i += 4;
      }
      if (i == length) break;
    }
    const uint8_t c = ClassOf(text[i]);
    if (c < 64) {
      group = (group << 6) | c;
      if (++digits == 4) {
        out[produced] = static_cast<uint8_t>(group >> 16);
        out[produced + 1] = static_cast<uint8_t>(group >> 8);
        out[produced + 2] = static_cast<uint8_t>(group);
        produced += 3;
        group = 0;
        digits = 0;
      }
    } else if (c == kPad) {
      break;
    } else if (c != kBlank) {
      return {TextDecodeResult::kBadCharacter, i, produced};
    }
    ++i;
  }
  if (i < length) {
    // Padding: it completes a group of two or three digits and nothing but
    // padding and blanks may follow it.
    if (digits < 2) return {TextDecodeResult::kBadCharacter, i, produced};
    int pads = 0;
    for (; i < length; ++i) {
      const uint8_t c = ClassOf(text[i]);
      if (c == kBlank) continue;
      if (c != kPad || ++pads > 4 - digits) return {TextDecodeResult::kBadCharacter, i, produced};
    }
  }
  if (digits == 1) return {TextDecodeResult::kIncomplete, length, produced};
  if (digits >= 2) out[produced++] = static_cast<uint8_t>(group >> (6 * digits - 8));
  if (digits == 3) out[produced++] = static_cast<uint8_t>(group >> 2);
  return {TextDecodeResult::kOk, length, produced};
}

}  // namespace corvane

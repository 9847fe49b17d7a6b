// Hexadecimal text of bytes: two upper-case digits per byte, high four bits
// first, no separators. Reading takes digits of either case with blanks and
// line breaks anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bytes/portable/text_decoding.h"

namespace corvane {

namespace hex_detail {
// Digit value 0-9 is the character 0x30 + v, 10-15 the character 0x37 + v.
constexpr char Digit(int v) { return static_cast<char>(v < 10 ? 0x30 + v : 0x37 + v); }

constexpr std::array<char, 512> MakePairs() {
  std::array<char, 512> pairs{};
  for (int b = 0; b < 256; ++b) {
    pairs[2 * b] = Digit(b >> 4);
    pairs[2 * b + 1] = Digit(b & 0xF);
  }
  return pairs;
}

using text_detail::kBlank;
using text_detail::kInvalid;

// Digit values 0-15 of both cases, kBlank or kInvalid.
constexpr text_detail::ReadingTable MakeValues() {
  text_detail::ReadingTable values = text_detail::BlankTable();
  for (int v = 0; v < 16; ++v) {
    values[static_cast<uint8_t>(Digit(v))] = static_cast<uint8_t>(v);
    if (v >= 10) values[static_cast<uint8_t>(Digit(v) + 0x20)] = static_cast<uint8_t>(v);
  }
  return values;
}
inline constexpr text_detail::ReadingTable kValues = MakeValues();

template <class Char>
uint8_t ValueOf(Char c) {
  return text_detail::ClassIn(kValues, c);
}
}  // namespace hex_detail

// The two digits of every byte value b at [2 * b] and [2 * b + 1].
inline constexpr std::array<char, 512> kHexPairs = hex_detail::MakePairs();

// Writes 2 * count characters to out in one pass (any character type that
// holds ASCII, for example the UTF-16 buffer of a string).
template <class Char>
void HexEncode(const uint8_t* bytes, std::size_t count, Char* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 * static_cast<std::size_t>(bytes[i]);
    out[2 * i] = static_cast<Char>(kHexPairs[at]);
    out[2 * i + 1] = static_cast<Char>(kHexPairs[at + 1]);
  }
}

// The number of bytes that HexDecode produces for text without blanks, and
// an upper bound for any text.
constexpr std::size_t HexDecodedBound(std::size_t length) { return length / 2; }

// Reads hexadecimal text into out, which has room for HexDecodedBound bytes:
// each two digits in a row, blanks between them skipped, make one byte.
template <class Char>
TextDecodeResult HexDecode(const Char* text, std::size_t length, uint8_t* out) {
  using namespace hex_detail;
  std::size_t produced = 0;
  int high = -1;  // the first digit of a byte begun
  for (std::size_t i = 0; i < length; ++i) {
    const uint8_t v = ValueOf(text[i]);
    if (v < 16) {
      if (high < 0) {
        high = v;
      } else {
        out[produced++] = static_cast<uint8_t>((high << 4) | v);
        high = -1;
      }
    } else if (v != kBlank) {
      return {TextDecodeResult::kBadCharacter, i, produced};
    }
  }
  if (high >= 0) return {TextDecodeResult::kIncomplete, length, produced};
  return {TextDecodeResult::kOk, length, produced};
}

}  // namespace corvane

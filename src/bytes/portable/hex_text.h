// Hexadecimal text of bytes: two upper-case digits per byte, high four bits
// first, no separators.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

}  // namespace corvane

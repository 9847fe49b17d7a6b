// The outcome of reading bytes from text (hexadecimal or Base64), and the
// description of a refused text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace corvane {

struct TextDecodeResult {
  enum Status {
    kOk,
    kBadCharacter,  // position: the 0-based index of the refused character
    kIncomplete,    // the digits end in the middle of a byte
  };
  Status status;
  std::size_t position;
  std::size_t produced;  // bytes written to the output
};

enum class TextForm { kBase64, kHex };

// Reading tables map each character below 256 to a class: a digit value,
// kBlank for what reading skips (blanks, tabs, line breaks) or kInvalid.
namespace text_detail {
constexpr uint8_t kBlank = 0x40;
constexpr uint8_t kInvalid = 0xFF;
using ReadingTable = std::array<uint8_t, 256>;

// A table of blanks, every other character invalid; the forms add digits.
constexpr ReadingTable BlankTable() {
  ReadingTable table{};
  for (auto& c : table) c = kInvalid;
  for (char blank : {' ', '\t', '\r', '\n'}) table[static_cast<uint8_t>(blank)] = kBlank;
  return table;
}

// The class of c; characters from 256 on are invalid in every form.
template <class Char>
uint8_t ClassIn(const ReadingTable& table, Char c) {
  const auto code = static_cast<std::make_unsigned_t<Char>>(c);
  return code < 256 ? table[code] : kInvalid;
}
}  // namespace text_detail

// The description of a refused text, for example "Invalid Base64 text: the
// character "!" at position 5 is not allowed." The refused character is
// given by its code; printable ASCII is shown in quotes, any other as U+XXXX.
std::string DescribeRefusal(TextForm form, const TextDecodeResult& result, uint32_t character);

}  // namespace corvane

// The outcome of reading bytes from text (hexadecimal or Base64), and the
// description of a refused text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// The description of a refused text, for example "Invalid Base64 text: the
// character "!" at position 5 is not allowed." The refused character is
// given by its code; printable ASCII is shown in quotes, any other as U+XXXX.
std::string DescribeRefusal(TextForm form, const TextDecodeResult& result, uint32_t character);

}  // namespace corvane

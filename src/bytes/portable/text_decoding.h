// The outcome of reading bytes from text (hexadecimal or Base64).
#pragma once

#include <cstddef>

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

}  // namespace corvane

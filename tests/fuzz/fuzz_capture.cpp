// Output kept under a limit from arbitrary pieces is the prefix of what was
// written, cut exactly at the limit; the whole-character length of UTF-8
// text never grows the text, drops at most one unfinished sequence and
// leaves no lead byte without its continuation bytes at the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "process/portable/capture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte is the limit, the second the size of each piece.
  const std::size_t limit = data[0];
  const std::size_t piece = data[1] % 17;
  const char* text = reinterpret_cast<const char*>(data + 2);
  const std::size_t length = size - 2;

  corvane::CappedOutput out(limit);
  std::string taken;
  for (std::size_t at = 0; at < length;) {
    const std::size_t count = piece == 0 ? length - at : std::min(piece, length - at);
    out.Append(text + at, count);
    at += count;
    if (count == 3) taken += out.TakeBytes();  // taking in between changes nothing
  }
  taken += out.TakeBytes();
  const std::string whole(text, length);
  if (taken != whole.substr(0, limit)) std::abort();
  if (out.truncated() != (length > limit)) std::abort();
  if (out.written() != length) std::abort();

  const std::size_t complete = corvane::CompleteUtf8Length(text, length);
  if (complete > length || complete + 4 < length + 1) std::abort();
  if (complete < length) {
    // What was dropped starts with a lead byte that lacks continuation bytes.
    const auto lead = static_cast<unsigned char>(text[complete]);
    if ((lead & 0xC0) != 0xC0) std::abort();
    for (std::size_t k = complete + 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) std::abort();
    }
  }
  return 0;
}

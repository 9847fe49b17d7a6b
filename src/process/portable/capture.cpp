#include "process/portable/capture.h"

#include <algorithm>

namespace corvane {

void CappedOutput::Append(const char* data, std::size_t count) {
  written_ += count;
  const std::size_t held = kept_ + bytes_.size();
  const std::size_t room = held < limit_ ? limit_ - held : 0;
  bytes_.append(data, std::min(count, room));
}

std::size_t CompleteUtf8Length(const char* data, std::size_t size) {
  // A sequence is at most four bytes: look back over at most three
  // continuation bytes for the lead byte of the last sequence.
  std::size_t back = 0;
  while (back < 3 && back < size &&
         (static_cast<unsigned char>(data[size - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back == size) return size;  // continuation bytes only: not ours to judge
  const auto lead = static_cast<unsigned char>(data[size - 1 - back]);
  std::size_t needed = 0;
  if ((lead & 0xE0) == 0xC0) {
    needed = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    needed = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    needed = 3;
  }
  // A lead byte that still waits for continuation bytes starts a cut sequence.
  if (needed > back) return size - 1 - back;
  return size;
}

}  // namespace corvane

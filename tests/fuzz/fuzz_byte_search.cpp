// Byte search against a direct comparison at every position. Input: one byte
// of needle length, four bytes of start index, then the haystack; the needle
// is taken from the front of the haystack region.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bytes/portable/byte_search.h"

namespace {
bool At(const uint8_t* h, int64_t L, int64_t p, const uint8_t* n, int64_t len) {
  return p >= 0 && p + len <= L && std::memcmp(h + p, n, static_cast<size_t>(len)) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t n = data[0] % 41;  // beyond the scans' 16-byte blocks
  int32_t start;
  std::memcpy(&start, data + 1, sizeof start);
  data += 5;
  size -= 5;
  if (static_cast<size_t>(n) > size) return 0;
  // Needle and haystack in buffers of their own, so that ASan sees overreads.
  uint8_t* needle = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  uint8_t* hay = static_cast<uint8_t*>(std::malloc(size - n ? size - n : 1));
  std::memcpy(needle, data, static_cast<size_t>(n));
  std::memcpy(hay, data + n, size - n);
  const int64_t L = static_cast<int64_t>(size - n);
  const int64_t s = start > 0 ? start : 1;

  int64_t forward = 0;
  if (n > 0) {
    for (int64_t p = s - 1; p + n <= L; ++p) {
      if (At(hay, L, p, needle, n)) {
        forward = p + 1;
        break;
      }
    }
  }
  int64_t backward = 0;
  if (n > 0) {
    for (int64_t p = L - s; p >= 0; --p) {
      if (At(hay, L, p, needle, n)) {
        backward = p + 1;
        break;
      }
    }
  }
  if (corvane::FindBytesForward(hay, static_cast<int32_t>(L), needle, n, start) != forward) abort();
  if (corvane::FindBytesBackward(hay, static_cast<int32_t>(L), needle, n, start) != backward) {
    abort();
  }
  std::free(needle);
  std::free(hay);
  return 0;
}

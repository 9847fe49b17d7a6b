// Candidate positions are those holding the needle's first byte: memchr finds
// them forwards, a word-at-a-time scan backwards. The second byte is compared
// inline, which rejects most candidates without a call; memcmp compares the
// rest. No preprocessing of the needle.
#include "bytes/portable/byte_search.h"

#include <cstddef>
#include <cstring>

namespace corvane {

namespace {

// The needle's bytes after the first equal those at candidate (n >= 1).
inline bool RestEqual(const uint8_t* candidate, const uint8_t* needle, std::size_t n) {
  if (n == 1) return true;
  return candidate[1] == needle[1] && std::memcmp(candidate + 2, needle + 2, n - 2) == 0;
}

// The highest index i in [0, count) with bytes[i] == value, or -1.
std::ptrdiff_t LastByte(const uint8_t* bytes, std::ptrdiff_t count, uint8_t value) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * value;
  std::ptrdiff_t end = count;
  // Eight bytes at a time: a block holds value when (word ^ pattern) has a
  // zero byte.
  while (end >= 8) {
    uint64_t word;
    std::memcpy(&word, bytes + end - 8, sizeof word);
    const uint64_t x = word ^ pattern;
    if ((x - kOnes) & ~x & kHighs) break;
    end -= 8;
  }
  for (std::ptrdiff_t i = end - 1; i >= 0; --i) {
    if (bytes[i] == value) return i;
  }
  return -1;
}

}  // namespace

int32_t FindBytesForward(const uint8_t* haystack, int32_t length, const uint8_t* needle, int32_t n,
                         int32_t start) {
  if (n <= 0 || length <= 0) return 0;
  const int64_t s = start > 0 ? start : 1;
  if (s - 1 + n > length) return 0;
  const uint8_t first = needle[0];
  const std::size_t count = static_cast<std::size_t>(n);
  const uint8_t* p = haystack + (s - 1);
  const uint8_t* const last = haystack + (length - n);  // last candidate
  while (p <= last) {
    p = static_cast<const uint8_t*>(std::memchr(p, first, static_cast<std::size_t>(last - p) + 1));
    if (!p) return 0;
    if (RestEqual(p, needle, count)) return static_cast<int32_t>(p - haystack) + 1;
    ++p;
  }
  return 0;
}

int32_t FindBytesBackward(const uint8_t* haystack, int32_t length, const uint8_t* needle, int32_t n,
                          int32_t start) {
  if (n <= 0 || length <= 0) return 0;
  const int64_t s = start > 0 ? start : 1;
  const int64_t p0 = length - s;  // the s-th byte from the end, 0-based
  if (p0 < 0) return 0;
  // A match must also end within the data.
  const int64_t highest = p0 < length - n ? p0 : static_cast<int64_t>(length) - n;
  if (highest < 0) return 0;
  const uint8_t first = needle[0];
  const std::size_t size = static_cast<std::size_t>(n);
  std::ptrdiff_t count = static_cast<std::ptrdiff_t>(highest) + 1;  // candidates [0, count)
  while (count > 0) {
    const std::ptrdiff_t p = LastByte(haystack, count, first);
    if (p < 0) return 0;
    if (RestEqual(haystack + p, needle, size)) return static_cast<int32_t>(p) + 1;
    count = p;
  }
  return 0;
}

}  // namespace corvane

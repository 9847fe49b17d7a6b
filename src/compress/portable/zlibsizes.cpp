#include "compress/portable/zlibsizes.h"

#include <algorithm>

namespace corvane::zlibsizes {

uint64_t CompressBufferSize(uint64_t n) {
  // n is at most 2^32 - 1 in practice; the clamp keeps any n meaningful.
  n = std::min<uint64_t>(n, UINT64_C(1) << 40);
  return std::min(n + (n + 12) / 10 + 12, kMaxResult);
}

uint64_t FirstInflateSize(uint64_t n) {
  n = std::min<uint64_t>(n, UINT64_C(1) << 40);
  const uint64_t m = 3 * n + 12;
  return std::min(m + m / 10, kMaxResult);
}

uint64_t InflateLimit(uint64_t n) {
  return n >= kMaxResult / 1000 + 1 ? kMaxResult : std::min(1000 * n, kMaxResult);
}

uint64_t NextInflateSize(uint64_t size, uint64_t n) {
  if (size >= InflateLimit(n)) return 0;
  return std::min(2 * size + 256, kMaxResult);
}

}  // namespace corvane::zlibsizes

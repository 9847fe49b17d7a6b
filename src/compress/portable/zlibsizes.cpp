/*
 * Gives the ZLib object's buffer sizes. Compression uses one fixed bound. Decompression starts
 * near 3.3 times the input and grows by doubling plus 256 until it passes 1000 times the input or
 * the ceiling. Result storage begins either from a fixed guess or from the ratio that the stream's
 * first bytes showed, and it never exceeds LargestInflateSize.
 */
#include "compress/portable/zlibsizes.h"

#include <algorithm>

namespace corvane::zlibsizes {

uint64_t CompressBufferSize(uint64_t n) {
  // n is at most 2^32 - 1 in practice; the clamp keeps any n meaningful.
  n = std::min<uint64_t>(n, UINT64_C(1) << 40);
  // For example, n = 1000 gives 1000 + 101 + 12 = 1113 bytes.
  return std::min(n + (n + 12) / 10 + 12, kMaxResult);
}

uint64_t FirstInflateSize(uint64_t n, uint64_t ceiling) {
  n = std::min<uint64_t>(n, UINT64_C(1) << 40);
  // For example, n = 1000 gives m = 3012, and the first size is 3012 + 301 = 3313.
  const uint64_t m = 3 * n + 12;
  return std::min(m + m / 10, std::min(ceiling, kMaxResult));
}

uint64_t InflateLimit(uint64_t n, uint64_t ceiling) {
  ceiling = std::min(ceiling, kMaxResult);
  // The test compares n with ceiling / 1000 so that 1000 * n is never formed when it would pass
  // the ceiling: n = 1000 gives 1,000,000, while n = 3,000,000 gives the ceiling.
  return n > ceiling / 1000 ? ceiling : 1000 * n;
}

uint64_t NextInflateSize(uint64_t size, uint64_t n, uint64_t ceiling) {
  if (size >= InflateLimit(n, ceiling)) return 0;
  return std::min(2 * size + 256, std::min(ceiling, kMaxResult));
}

uint64_t LargestInflateSize(uint64_t n, uint64_t ceiling) {
  uint64_t size = FirstInflateSize(n, ceiling);
  // A size just below the limit still grows once, so the last size can be up to about twice the
  // limit, but never more than the ceiling.
  for (uint64_t next; (next = NextInflateSize(size, n, ceiling)) != 0;) size = next;
  return size;
}

uint64_t FirstStorageSize(uint64_t n, uint64_t ceiling) {
  n = std::min<uint64_t>(n, UINT64_C(1) << 40);
  return std::min(std::max(kStorageFactor * n, kSmallestStorage), LargestInflateSize(n, ceiling));
}

uint64_t LargestFileInflateSize(uint64_t n) {
  n = std::min<uint64_t>(n, UINT64_C(1) << 40);
  const uint64_t m = 3 * n + 12;
  uint64_t size = m + m / 10;
  while (size < 1000 * n) size = 2 * size + 256;
  return size;
}

bool ExpandsBeyondTrust(uint64_t produced, uint64_t consumed) {
  return consumed != 0 && static_cast<double>(produced) / static_cast<double>(consumed) >
                              static_cast<double>(kTrustedRatio);
}

uint64_t StorageForStart(uint64_t n, uint64_t produced, uint64_t consumed, uint64_t ceiling) {
  const uint64_t first = FirstStorageSize(n, ceiling);
  // With no input read yet there is no ratio to follow.
  if (consumed == 0) return first;
  const double ratio = static_cast<double>(produced) / static_cast<double>(consumed);
  const uint64_t largest = LargestInflateSize(n, ceiling);
  if (ExpandsBeyondTrust(produced, consumed)) return std::min(largest, kBombStorage);
  // For example, a ratio of 10 with n = 100,000 gives 1,250,000 + 1,048,576 = 2,298,576 bytes.
  const double size = 1.25 * ratio * static_cast<double>(n) + 1048576.0;
  if (size >= static_cast<double>(largest)) return largest;
  return std::max(static_cast<uint64_t>(size), first);
}

}  // namespace corvane::zlibsizes

// Candidate positions are filtered 64 at a time with SSE2 (both Windows
// targets have it), or with AVX2 where the processor has it: a position is a candidate when it
// holds the needle's first byte and the byte n - 1 further holds the needle's last byte. Each
// candidate is then compared in full. No preprocessing of the needle beyond those two bytes; a
// comparison stops at the first differing byte. Each 64-byte step asks for the memory a few
// steps ahead in the direction of the search, so that large data arrives at the speed of a
// read rather than a line at a time.
#include "bytes/portable/byte_search.h"

#include <immintrin.h>

#include <cstddef>

namespace corvane {

namespace {

constexpr std::ptrdiff_t kBlock = 16;

// How far ahead of the scan, in bytes, memory is requested: 32 cache lines (measured on 64 MB:
// 512 bytes gave less, 4096 no more). A prefetch never faults, so the address may lie outside
// the data; it is computed as a number for that reason, never as a pointer past the data.
constexpr std::ptrdiff_t kAhead = 2048;

inline void Prefetch(const uint8_t* p, std::ptrdiff_t offset) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(offset);
  _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
}

// a[0..count) == b[0..count).
inline bool Equal(const uint8_t* a, const uint8_t* b, std::ptrdiff_t count) {
  std::ptrdiff_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) != 0xFFFF) return false;
  }
  for (; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The needle as the scans see it: its first and last byte spread over a
// register, and the bytes between them.
struct Needle {
  Needle(const uint8_t* bytes, std::ptrdiff_t size)
      : first(_mm_set1_epi8(static_cast<char>(bytes[0]))),
        last(_mm_set1_epi8(static_cast<char>(bytes[size - 1]))),
        bytes(bytes),
        size(size) {}

  // Byte k all ones: the candidate at p + k passes the first-and-last
  // filter. Reads p[0 .. size + 15).
  __m128i Candidates(const uint8_t* p) const {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 1));
    return _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last));
  }
  // The same as bits: bit k set for a candidate at p + k.
  int Filter(const uint8_t* p) const { return _mm_movemask_epi8(Candidates(p)); }

  // Bit k set for a candidate at p + k, k < 64; 0 at the cost of one test
  // when there is none, the common case.
  uint64_t Filter64(const uint8_t* p) const {
    const __m128i c0 = Candidates(p), c1 = Candidates(p + kBlock);
    const __m128i c2 = Candidates(p + 2 * kBlock), c3 = Candidates(p + 3 * kBlock);
    if (!_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3)))) return 0;
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c0))) |
           static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c1))) << 16 |
           static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c2))) << 32 |
           static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c3))) << 48;
  }

  // The whole needle is at p (whose first and last byte already match).
  bool At(const uint8_t* p) const { return size <= 2 || Equal(p + 1, bytes + 1, size - 2); }

  // The plain test for a single candidate.
  bool Matches(const uint8_t* p) const {
    return p[0] == bytes[0] && p[size - 1] == bytes[size - 1] && At(p);
  }

  __m128i first, last;
  const uint8_t* bytes;
  std::ptrdiff_t size;
};

// AVX2, where the processor and the system have it: the same filter on 32
// positions a register, 64 a step. Reads base[at .. at + 64 + size - 1).
bool avx2Allowed = true;

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has && avx2Allowed;
}

#define CORVANE_AVX2 __attribute__((target("avx2"), always_inline)) inline

CORVANE_AVX2 __m256i Candidates32(const uint8_t* q, __m256i first, __m256i last,
                                  std::ptrdiff_t size) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + size - 1));
  return _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last));
}

CORVANE_AVX2 uint64_t Filter64Avx2(const uint8_t* p, __m256i first, __m256i last,
                                   std::ptrdiff_t size) {
  const __m256i c0 = Candidates32(p, first, last, size);
  const __m256i c1 = Candidates32(p + 32, first, last, size);
  const __m256i any = _mm256_or_si256(c0, c1);
  if (_mm256_testz_si256(any, any)) return 0;
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(c0))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(c1))) << 32;
}

inline int LowestBit(unsigned mask) { return __builtin_ctz(mask); }
inline int HighestBit(unsigned mask) { return 31 - __builtin_clz(mask); }

// The 64-position steps of ScanForward with AVX2: the lowest candidate with
// the needle, or -1 with *i at the first position not looked at.
__attribute__((target("avx2"))) std::ptrdiff_t ForwardAvx2(const uint8_t* base,
                                                           std::ptrdiff_t count,
                                                           const Needle& needle,
                                                           std::ptrdiff_t* i) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(needle.bytes[0]));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(needle.bytes[needle.size - 1]));
  for (; *i + 64 <= count; *i += 64) {
    Prefetch(base + *i, kAhead);
    for (uint64_t mask = Filter64Avx2(base + *i, first, last, needle.size); mask;
         mask &= mask - 1) {
      const int k = __builtin_ctzll(mask);
      if (needle.At(base + *i + k)) return *i + k;
    }
  }
  return -1;
}

// The same from the end for ScanBackward: *end is the first position
// already looked at.
__attribute__((target("avx2"))) std::ptrdiff_t BackwardAvx2(const uint8_t* base,
                                                            const Needle& needle,
                                                            std::ptrdiff_t* end) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(needle.bytes[0]));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(needle.bytes[needle.size - 1]));
  for (; *end >= 64; *end -= 64) {
    const std::ptrdiff_t at = *end - 64;
    Prefetch(base + at, -kAhead);
    for (uint64_t mask = Filter64Avx2(base + at, first, last, needle.size); mask;) {
      const int k = 63 - __builtin_clzll(mask);
      if (needle.At(base + at + k)) return at + k;
      mask &= ~(uint64_t{1} << k);
    }
  }
  return -1;
}

// The lowest candidate c in [0, count) with the needle at base + c, or -1.
// Every candidate lies wholly within the data: base + c + needle.size is at
// most the end of the data.
std::ptrdiff_t ScanForward(const uint8_t* base, std::ptrdiff_t count, const Needle& needle) {
  if (count < kBlock) {
    for (std::ptrdiff_t c = 0; c < count; ++c) {
      if (needle.Matches(base + c)) return c;
    }
    return -1;
  }
  // Four blocks a step while no candidate shows up, then two.
  std::ptrdiff_t i = 0;
  if (HasAvx2()) {
    if (const std::ptrdiff_t found = ForwardAvx2(base, count, needle, &i); found >= 0) return found;
  }
  for (; i + 4 * kBlock <= count; i += 4 * kBlock) {
    Prefetch(base + i, kAhead);
    for (uint64_t mask = needle.Filter64(base + i); mask; mask &= mask - 1) {
      const int k = __builtin_ctzll(mask);
      if (needle.At(base + i + k)) return i + k;
    }
  }
  for (; i + 2 * kBlock <= count; i += 2 * kBlock) {
    unsigned mask = static_cast<unsigned>(needle.Filter(base + i)) |
                    static_cast<unsigned>(needle.Filter(base + i + kBlock)) << kBlock;
    while (mask) {
      const int k = LowestBit(mask);
      if (needle.At(base + i + k)) return i + k;
      mask &= mask - 1;
    }
  }
  // At most two blocks remain; the last overlaps positions already looked at.
  for (; i < count; i += kBlock) {
    const std::ptrdiff_t at = i + kBlock <= count ? i : count - kBlock;
    unsigned mask = static_cast<unsigned>(needle.Filter(base + at)) >> (i - at) << (i - at);
    while (mask) {
      const int k = LowestBit(mask);
      if (needle.At(base + at + k)) return at + k;
      mask &= mask - 1;
    }
  }
  return -1;
}

// The highest candidate c in [0, count) with the needle at base + c, or -1.
std::ptrdiff_t ScanBackward(const uint8_t* base, std::ptrdiff_t count, const Needle& needle) {
  if (count < kBlock) {
    for (std::ptrdiff_t c = count; c-- > 0;) {
      if (needle.Matches(base + c)) return c;
    }
    return -1;
  }
  // end: candidates at end and above are done.
  std::ptrdiff_t end = count;
  if (HasAvx2()) {
    if (const std::ptrdiff_t found = BackwardAvx2(base, needle, &end); found >= 0) return found;
  }
  for (; end >= 4 * kBlock; end -= 4 * kBlock) {
    const std::ptrdiff_t at = end - 4 * kBlock;
    Prefetch(base + at, -kAhead);
    for (uint64_t mask = needle.Filter64(base + at); mask;) {
      const int k = 63 - __builtin_clzll(mask);
      if (needle.At(base + at + k)) return at + k;
      mask &= ~(uint64_t{1} << k);
    }
  }
  for (; end >= 2 * kBlock; end -= 2 * kBlock) {
    const std::ptrdiff_t at = end - 2 * kBlock;
    unsigned mask = static_cast<unsigned>(needle.Filter(base + at)) |
                    static_cast<unsigned>(needle.Filter(base + at + kBlock)) << kBlock;
    while (mask) {
      const int k = HighestBit(mask);
      if (needle.At(base + at + k)) return at + k;
      mask &= ~(1u << k);
    }
  }
  // At most two blocks remain; the first overlaps positions already looked at.
  for (; end > 0; end -= kBlock) {
    const std::ptrdiff_t at = end >= kBlock ? end - kBlock : 0;
    unsigned mask = static_cast<unsigned>(needle.Filter(base + at)) & ((1u << (end - at)) - 1);
    while (mask) {
      const int k = HighestBit(mask);
      if (needle.At(base + at + k)) return at + k;
      mask &= ~(1u << k);
    }
  }
  return -1;
}

}  // namespace

void AllowAvx2InSearch(bool allow) { avx2Allowed = allow; }

int32_t FindBytesForward(const uint8_t* haystack, int32_t length, const uint8_t* needle, int32_t n,
                         int32_t start) {
  if (n <= 0 || length <= 0) return 0;
  const int64_t s = start > 0 ? start : 1;
  if (s - 1 + n > length) return 0;
  // Candidates from s - 1 up to length - n.
  const uint8_t* base = haystack + (s - 1);
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(length - n - (s - 1) + 1);
  const std::ptrdiff_t found = ScanForward(base, count, Needle(needle, n));
  return found < 0 ? 0 : static_cast<int32_t>(base + found - haystack) + 1;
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
  const std::ptrdiff_t found =
      ScanBackward(haystack, static_cast<std::ptrdiff_t>(highest) + 1, Needle(needle, n));
  return found < 0 ? 0 : static_cast<int32_t>(found) + 1;
}

}  // namespace corvane

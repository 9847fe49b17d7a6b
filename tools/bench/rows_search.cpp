// Find and FindRev against the plain SSE2 searches that filter candidates
// on the needle's first and last byte: the limit a byte search reaches
// without preprocessing the needle.
#include <windows.h>
#include <oleauto.h>

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench.h"
#include "bytes/portable/byte_search.h"
#include "client.h"

namespace {

// Candidates sixteen at a time; memcmp compares the bytes between first and
// last. 1-based position, 0 when absent.
size_t FilterForward(const BYTE* data, size_t length, const BYTE* needle, size_t n) {
  if (n == 0 || n > length) return 0;
  const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(needle[n - 1]));
  const size_t count = length - n + 1;
  auto rest = [&](size_t p) { return n < 3 || memcmp(data + p + 1, needle + 1, n - 2) == 0; };
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
    unsigned mask =
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)));
    for (; mask; mask &= mask - 1) {
      const size_t p = i + __builtin_ctz(mask);
      if (rest(p)) return p + 1;
    }
  }
  for (; i < count; ++i) {
    if (data[i] == needle[0] && data[i + n - 1] == needle[n - 1] && rest(i)) return i + 1;
  }
  return 0;
}

// The same from the end: the last occurrence.
size_t FilterBackward(const BYTE* data, size_t length, const BYTE* needle, size_t n) {
  if (n == 0 || n > length) return 0;
  const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(needle[n - 1]));
  auto rest = [&](size_t p) { return n < 3 || memcmp(data + p + 1, needle + 1, n - 2) == 0; };
  size_t end = length - n + 1;  // candidates [0, end) not yet looked at
  for (; end >= 16; end -= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end - 16));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end - 16 + n - 1));
    unsigned mask =
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)));
    while (mask) {
      const int k = 31 - __builtin_clz(mask);
      if (rest(end - 16 + k)) return end - 16 + k + 1;
      mask &= ~(1u << k);
    }
  }
  while (end-- > 0) {
    if (data[end] == needle[0] && data[end + n - 1] == needle[n - 1] && rest(end)) return end + 1;
  }
  return 0;
}

// Data of the given size with a 16-byte needle for each direction placed
// near the far end of that direction's search, and rows for both.
void SearchRows(size_t n, const char* size, int calls, double target) {
  std::vector<BYTE> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<BYTE>("abcdefghijklmnop<>"[i % 18]);
  const BYTE forward[] = "<FORWARD-NEEDLE>";
  const BYTE backward[] = "<BACKWARD-NEEDL>";
  const size_t needle = 16, margin = n / 64 < 1000 ? n / 64 : 1000;
  const size_t forwardAt = n - needle - margin, backwardAt = margin;
  memcpy(&data[forwardAt], forward, needle);
  memcpy(&data[backwardAt], backward, needle);
  corvane::ComPtr<IByteArray> bytes = bench::ByteArrayHolding(data.data(), n);
  const std::string suffix = calls > 1 ? ", " + std::to_string(calls) + " calls" : "";
  const struct {
    const char* member;
    const BYTE* needle;
    size_t expected;  // 1-based
    size_t (*baseline)(const BYTE*, size_t, const BYTE*, size_t);
    const char* baselineName;
  } sides[] = {
      {"Find", forward, forwardAt + 1, FilterForward, "SSE2 first-and-last-byte filter search"},
      {"FindRev", backward, backwardAt + 1, FilterBackward,
       "SSE2 first-and-last-byte filter search from the end"},
  };
  for (const auto& side : sides) {
    bench::Row row{std::string("ByteArray.") + side.member + ", " + size +
                       ", 16-byte needle near the far end" + suffix,
                   side.baselineName, target};
    VARIANT what = bench::ByteArrayVariant(side.needle, needle);
    const bool forwards = side.baseline == FilterForward;
    LONG found = 0;
    size_t baseFound = 0;
    bench::Compare(
        row,
        [&] {
          for (int i = 0; i < calls; ++i) {
            forwards ? bytes->Find(what, 1, &found) : bytes->FindRev(what, 1, &found);
          }
        },
        [&] {
          for (int i = 0; i < calls; ++i) {
            baseFound = side.baseline(data.data(), n, side.needle, needle);
            bench::Consume(&baseFound);
          }
        });
    row.Check(static_cast<size_t>(found) == side.expected, "Corvane found another position");
    row.Check(baseFound == side.expected, "the baseline found another position");
    VariantClear(&what);
    bench::AddRow(row);
  }
}

// The search as it was before the SSE2 filter, for the short-data rows:
// memchr finds candidates forwards, a word-at-a-time scan backwards; the
// second byte is compared inline and memcmp compares the rest.
namespace previous {

bool RestEqual(const BYTE* candidate, const BYTE* needle, size_t n) {
  return n == 1 || (candidate[1] == needle[1] && memcmp(candidate + 2, needle + 2, n - 2) == 0);
}

size_t Forward(const BYTE* data, size_t length, const BYTE* needle, size_t n) {
  if (n == 0 || n > length) return 0;
  const BYTE* p = data;
  const BYTE* const last = data + (length - n);
  while (p <= last) {
    p = static_cast<const BYTE*>(memchr(p, needle[0], static_cast<size_t>(last - p) + 1));
    if (!p) return 0;
    if (RestEqual(p, needle, n)) return static_cast<size_t>(p - data) + 1;
    ++p;
  }
  return 0;
}

ptrdiff_t LastByte(const BYTE* bytes, ptrdiff_t count, BYTE value) {
  const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const uint64_t pattern = ones * value;
  ptrdiff_t end = count;
  while (end >= 8) {
    uint64_t word;
    memcpy(&word, bytes + end - 8, sizeof word);
    const uint64_t x = word ^ pattern;
    if ((x - ones) & ~x & highs) break;
    end -= 8;
  }
  for (ptrdiff_t i = end - 1; i >= 0; --i) {
    if (bytes[i] == value) return i;
  }
  return -1;
}

size_t Backward(const BYTE* data, size_t length, const BYTE* needle, size_t n) {
  if (n == 0 || n > length) return 0;
  ptrdiff_t count = static_cast<ptrdiff_t>(length - n) + 1;
  while (count > 0) {
    const ptrdiff_t p = LastByte(data, count, needle[0]);
    if (p < 0) return 0;
    if (RestEqual(data + p, needle, n)) return static_cast<size_t>(p) + 1;
    count = p;
  }
  return 0;
}

}  // namespace previous

// The search code alone (the DLL's own, linked in) on short data, where a
// call through the DLL costs far more than the search: against the previous
// method, so that short searches stay no slower than they were.
void ShortSearches() {
  const size_t sizes[] = {8, 20, 40, 100, 256};
  const BYTE needle[] = "<NEEDL>";
  const size_t n = 6;
  const int calls = 100000;
  const struct {
    const char* member;
    bool forwards;
    size_t (*baseline)(const BYTE*, size_t, const BYTE*, size_t);
    const char* baselineName;
  } sides[] = {
      {"Find", true, previous::Forward, "the previous method: memchr + memcmp"},
      {"FindRev", false, previous::Backward,
       "the previous method: a word-at-a-time scan for the first byte + memcmp"},
  };
  for (const auto& side : sides) {
    // Data of each size with the needle at the far end of this search.
    struct Data {
      std::vector<BYTE> bytes;
      size_t at;  // 1-based
    };
    std::vector<Data> all;
    for (size_t size : sizes) {
      Data d{std::vector<BYTE>(size), side.forwards ? size - n + 1 : 1};
      for (size_t i = 0; i < size; ++i)
        d.bytes[i] = static_cast<BYTE>("abcdefghijklmnop<>"[i % 18]);
      memcpy(&d.bytes[d.at - 1], needle, n);
      all.push_back(std::move(d));
    }
    bench::Row row{std::string("Search code alone (") + side.member +
                       "), data of 8 to 256 bytes, 6-byte needle at the far end, " +
                       std::to_string(calls) + " calls a size",
                   side.baselineName, 1.0};
    bool same = true;
    bench::Compare(
        row,
        [&] {
          for (const Data& d : all) {
            const int32_t size = static_cast<int32_t>(d.bytes.size());
            for (int i = 0; i < calls; ++i) {
              const int32_t found =
                  side.forwards ? corvane::FindBytesForward(d.bytes.data(), size, needle, n, 1)
                                : corvane::FindBytesBackward(d.bytes.data(), size, needle, n, 1);
              same = same && static_cast<size_t>(found) == d.at;
            }
          }
        },
        [&] {
          for (const Data& d : all) {
            for (int i = 0; i < calls; ++i) {
              const size_t found = side.baseline(d.bytes.data(), d.bytes.size(), needle, n);
              same = same && found == d.at;
            }
          }
        });
    row.Check(same, "a position found differs from where the needle was put");
    bench::AddRow(row);
  }
}

void Search() {
  SearchRows(64u << 20, "64 MB", 1, 0.9);
  // Short data, as scripts search records, through the DLL: what a call
  // costs, tracked.
  SearchRows(256, "256 bytes", 100000, 0);
  ShortSearches();
}

const bool registered = bench::Register("find", Search);

}  // namespace

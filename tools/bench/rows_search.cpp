// Find and FindRev against what a skilled engineer would call the limit:
// on 64 MB, a plain read of every byte (the memory's speed, in the
// direction of the search); on 256 bytes, memchr + memcmp written in the
// caller, which pays no call through the DLL, and the DLL's own routine
// called in the caller, which shows what the call itself costs.
#include <windows.h>
#include <oleauto.h>

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "bytes/portable/byte_search.h"
#include "Corvane.h"
#include "client.h"

namespace {

// A plain read of every byte, forwards or from the end, 64 bytes a step and
// asking for memory 2 KB ahead (without that a read of 64 MB here is a
// quarter slower, so the read with it is the limit): the OR of all bytes,
// which the row checks.
BYTE PlainRead(const BYTE* data, size_t length, bool forwards) {
  constexpr size_t kStep = 64, kAhead = 2048;
  __m128i any = _mm_setzero_si128();
  const auto read64 = [&](const BYTE* p) {
    for (size_t k = 0; k < kStep; k += 16)
      any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
  };
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  if (forwards) {
    for (size_t i = 0; i + kStep <= length; i += kStep) {
      _mm_prefetch(reinterpret_cast<const char*>(start + i + kAhead), _MM_HINT_T0);
      read64(data + i);
    }
  } else {
    for (size_t end = length; end >= kStep; end -= kStep) {
      _mm_prefetch(reinterpret_cast<const char*>(start + end - kStep - kAhead), _MM_HINT_T0);
      read64(data + end - kStep);
    }
  }
  alignas(16) BYTE lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), any);
  BYTE all = 0;
  for (BYTE b : lanes) all |= b;
  // The bytes a whole step did not cover: at the end forwards, at the start backwards.
  const size_t rest = length % kStep;
  const BYTE* tail = forwards ? data + length - rest : data;
  for (size_t i = 0; i < rest; ++i) all |= tail[i];
  return all;
}

// memchr for candidates and memcmp for the rest, forwards; a byte loop and
// memcmp from the end (the C library has no memrchr). 1-based, 0: absent.
size_t NaiveForward(const BYTE* data, size_t length, const BYTE* needle, size_t n) {
  if (n == 0 || n > length) return 0;
  const BYTE* p = data;
  const BYTE* const last = data + (length - n);
  while (p <= last) {
    p = static_cast<const BYTE*>(memchr(p, needle[0], static_cast<size_t>(last - p) + 1));
    if (!p) return 0;
    if (memcmp(p + 1, needle + 1, n - 1) == 0) return static_cast<size_t>(p - data) + 1;
    ++p;
  }
  return 0;
}
size_t NaiveBackward(const BYTE* data, size_t length, const BYTE* needle, size_t n) {
  if (n == 0 || n > length) return 0;
  for (size_t p = length - n + 1; p-- > 0;) {
    if (data[p] == needle[0] && memcmp(data + p + 1, needle + 1, n - 1) == 0) return p + 1;
  }
  return 0;
}

// The same search routine as the DLL's, called directly in the caller: a
// call through the DLL (the interface, the needle's value read in place,
// the array's lock) costs the rest, the floor of any search through it.
void CallFloorRow(const std::string& measure, IByteArray* bytes, const std::vector<BYTE>& data,
                  const BYTE* needle, size_t needleSize, bool forwards, size_t expected,
                  int calls) {
  bench::Row row{measure,
                 "the DLL's own search routine called directly in the caller: what is left is "
                 "the cost of the call through the DLL (its floor)",
                 0};
  const corvane::UniqueVariant what = bench::ByteArrayVariant(needle, needleSize);
  const int32_t n = static_cast<int32_t>(data.size()), m = static_cast<int32_t>(needleSize);
  LONG found = 0;
  int32_t baseFound = 0;
  bench::Compare(
      row,
      [&] {
        for (int i = 0; i < calls; ++i) {
          forwards ? bytes->Find(*what.get(), 1, &found) : bytes->FindRev(*what.get(), 1, &found);
        }
      },
      [&] {
        for (int i = 0; i < calls; ++i) {
          baseFound = forwards ? corvane::FindBytesForward(data.data(), n, needle, m, 1)
                               : corvane::FindBytesBackward(data.data(), n, needle, m, 1);
          bench::Consume(&baseFound);
        }
      });
  row.Check(static_cast<size_t>(found) == expected, "Corvane found another position");
  row.Check(static_cast<size_t>(baseFound) == expected, "the routine found another position");
  bench::AddRow(row);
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
  const bool large = calls == 1;
  BYTE expectedRead = 0;
  for (BYTE b : data) expectedRead |= b;
  const struct {
    const char* member;
    const BYTE* needle;
    size_t expected;  // 1-based
    bool forwards;
  } sides[] = {
      {"Find", forward, forwardAt + 1, true},
      {"FindRev", backward, backwardAt + 1, false},
  };
  for (const auto& side : sides) {
    const std::string baselineName =
        large
            ? (side.forwards ? "a plain read of all 64 MB, 64 bytes a step, prefetching 2 KB ahead "
                               "(the memory's speed)"
                             : "a plain read of all 64 MB from the end, 64 bytes a step, "
                               "prefetching 2 KB ahead (the memory's speed)")
            : (side.forwards ? "memchr + memcmp written in the caller (no call through the DLL)"
                             : "a byte loop + memcmp from the end, written in the caller (no "
                               "call through the DLL)");
    bench::Row row{std::string("ByteArray.") + side.member + ", " + size +
                       ", 16-byte needle near the far end" + suffix,
                   baselineName, target};
    const corvane::UniqueVariant what = bench::ByteArrayVariant(side.needle, needle);
    LONG found = 0;
    size_t baseFound = 0;
    BYTE read = 0;
    bench::Compare(
        row,
        [&] {
          for (int i = 0; i < calls; ++i) {
            side.forwards ? bytes->Find(*what.get(), 1, &found)
                          : bytes->FindRev(*what.get(), 1, &found);
          }
        },
        [&] {
          for (int i = 0; i < calls; ++i) {
            if (large) {
              read = PlainRead(data.data(), n, side.forwards);
            } else {
              baseFound = side.forwards ? NaiveForward(data.data(), n, side.needle, needle)
                                        : NaiveBackward(data.data(), n, side.needle, needle);
              bench::Consume(&baseFound);
            }
          }
        });
    row.Check(static_cast<size_t>(found) == side.expected, "Corvane found another position");
    if (large) {
      row.Check(read == expectedRead, "the plain read saw other bytes");
    } else {
      row.Check(baseFound == side.expected, "the baseline found another position");
    }
    bench::AddRow(row);
    if (!large)
      CallFloorRow(row.measure, bytes.get(), data, side.needle, needle, side.forwards,
                   side.expected, calls);
  }
}

void Search() {
  SearchRows(64u << 20, "64 MB", 1, 0.9);
  // Short data, as scripts search records, through the DLL.
  SearchRows(256, "256 bytes", 100000, 1.0);
}

const bool registered = bench::Register("find", Search);

}  // namespace

// Byte-sequence search in a block of bytes, forwards and backwards, with the
// 1-based positions that ByteArray shows to scripts (0: not found).
#pragma once

#include <cstdint>

namespace corvane {

// The first occurrence of needle[0..n) that begins at or after the 1-based
// position start (start <= 0 counts as 1) in haystack[0..length).
int32_t FindBytesForward(const uint8_t* haystack, int32_t length, const uint8_t* needle, int32_t n,
                         int32_t start);

// The last occurrence of needle[0..n) that begins at or before the start-th
// byte from the end (start 1 is the last byte; start <= 0 counts as 1). The
// result counts from the beginning of the haystack.
int32_t FindBytesBackward(const uint8_t* haystack, int32_t length, const uint8_t* needle, int32_t n,
                          int32_t start);

// Whether the scans may use AVX2 where the processor has it (the default).
// For tests, which check the SSE2 scans on such processors too.
void AllowAvx2InSearch(bool allow);

}  // namespace corvane

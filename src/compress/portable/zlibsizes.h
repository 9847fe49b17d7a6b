// Sizes of the ZLib object's working buffers: the first guess before zlib is
// called, the growth of the decompression buffer and the point where growth
// ends. All arithmetic is 64-bit, so no input length overflows or wraps.
#pragma once

#include <cstdint>

namespace corvane::zlibsizes {

// The largest result that a byte array, a ByteArray object or a string of
// bytes can hold (their lengths are signed 32-bit numbers).
constexpr uint64_t kMaxResult = 0x7FFFFFFF;

// Compression: n + (n + 12) / 10 + 12 bytes, at most kMaxResult. This is more
// than zlib ever needs for n bytes at any level (a tenth more plus 12).
uint64_t CompressBufferSize(uint64_t n);

// Decompression starts with m + m / 10 bytes, m = 3n + 12, at most the
// ceiling: about 3.3 times the input.
uint64_t FirstInflateSize(uint64_t n, uint64_t ceiling = kMaxResult);

// Growth continues while the size last tried is below this limit: 1000 times
// the input or the ceiling, whichever is smaller.
uint64_t InflateLimit(uint64_t n, uint64_t ceiling = kMaxResult);

// The size to try after `size` for an input of n bytes: 2 * size + 256, at
// most the ceiling; 0 when growth has ended (size reached the limit).
uint64_t NextInflateSize(uint64_t size, uint64_t n, uint64_t ceiling = kMaxResult);

// The last size that growth can reach for an input of n bytes: the most that
// one decompression may ever hold.
uint64_t LargestInflateSize(uint64_t n, uint64_t ceiling = kMaxResult);

// Decompression writes into result storage of this many bytes first when
// the start of the stream is not looked at (short inputs): 12 times the
// input, at least 64 KiB, at most the largest size above. Only the bytes
// written take memory; a result that does not fit is measured before
// storage of its size is taken.
constexpr uint64_t kStorageFactor = 12;
constexpr uint64_t kSmallestStorage = 64 * 1024;
uint64_t FirstStorageSize(uint64_t n, uint64_t ceiling = kMaxResult);

// A file decompressed into a file has no size cap of its own: the growth
// rule alone bounds it, from the compressed file's size n (at most 2^40).
uint64_t LargestFileInflateSize(uint64_t n);
// The first storage once the start of the stream is known: its first
// `consumed` input bytes gave `produced` bytes. Where that start expands at
// most kTrustedRatio times (text, logs, sparse tables), the storage follows
// it: the whole input at that ratio, a quarter more and 1 MiB, at least the
// first storage size and at most the largest size, so that data more
// compressible than 12 to 1 still decodes in one pass. A start that expands
// more (one byte repeated, as bombs are made) gets kBombStorage (at most the
// largest size): such a stream takes no more memory than that before it has
// shown its size.
constexpr uint64_t kTrustedRatio = 64;
constexpr uint64_t kBombStorage = 32 << 20;
uint64_t StorageForStart(uint64_t n, uint64_t produced, uint64_t consumed,
                         uint64_t ceiling = kMaxResult);
// Whether such a start expands more than kTrustedRatio times.
bool ExpandsBeyondTrust(uint64_t produced, uint64_t consumed);

}  // namespace corvane::zlibsizes

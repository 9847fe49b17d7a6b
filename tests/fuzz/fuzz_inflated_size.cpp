// Any bytes as a zlib, gzip or raw deflate stream: reading its size from
// its symbols never crashes or hangs, and never contradicts zlib's inflate
// of the same bytes: a size only where zlib produces exactly that much
// before it ends, a passed limit only where zlib passes it too, unless zlib
// stopped at a check value after a stream (which the symbols do not show:
// a gzip member with a wrong check value before members that pass the
// limit is too large for the reader of symbols).
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compress/portable/inflatedsize.h"

namespace {
using corvane::formats::Format;
using namespace corvane::inflatedsize;

// Bytes zlib's inflate produces before it ends or fails, gzip members one
// after another counted as one stream; stops once past `stop`. *atCheck:
// it failed at a stream's check value.
uint64_t ZLibProduced(const uint8_t* data, size_t n, Format format, uint64_t stop, bool* atCheck) {
  *atCheck = false;
  z_stream z{};
  const int bits = format == Format::kGZip ? 31 : format == Format::kDeflate ? -15 : 15;
  if (inflateInit2(&z, bits) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(n);
  static Bytef window[1 << 16];
  uint64_t produced = 0;
  for (;;) {
    z.next_out = window;
    z.avail_out = sizeof window;
    const int ret = inflate(&z, Z_NO_FLUSH);
    produced += sizeof window - z.avail_out;
    if (produced > stop) break;
    if (ret == Z_OK) continue;
    if (ret == Z_STREAM_END && format == Format::kGZip && z.avail_in > 0 &&
        corvane::formats::StartsGZipMember(z.next_in, z.avail_in)) {
      inflateReset(&z);
      continue;
    }
    *atCheck = ret == Z_DATA_ERROR && z.msg &&
               (std::strcmp(z.msg, "incorrect data check") == 0 ||
                std::strcmp(z.msg, "incorrect length check") == 0);
    break;
  }
  inflateEnd(&z);
  return produced;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Format format = static_cast<Format>(data[0] % 3);
  const uint64_t limit = data[0] & 0x80 ? 1u << 20 : 1u << 14;
  const bool strict = data[0] & 0x40;
  ++data;
  --size;
  const Counted c = InflatedSize(data, size, format, strict, limit);
  if (c.answer == Answer::kUnsure) return 0;
  bool atCheck = false;
  const uint64_t produced = ZLibProduced(data, size, format, limit, &atCheck);
  if (atCheck) return 0;
  if (c.answer == Answer::kSized && produced != c.size) std::abort();
  if (c.answer == Answer::kOverLimit && produced <= limit) std::abort();
  return 0;
}

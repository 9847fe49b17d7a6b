// The size that a zlib, gzip or raw deflate stream decodes to, found by
// reading its symbols without producing the output: a literal counts one
// byte, a length-distance pair its length, a stored block its length. The
// work follows the input, not the output, so a stream that expands a
// thousandfold (a bomb) is sized in a thousandth of the time that decoding
// it takes, and no memory is taken for what it would produce.
//
// The answer is certain only for sound streams. Whatever a decoder would
// refuse, and whatever this reader does not decide itself (preset
// dictionaries, incomplete codes, a stream cut short, bytes after the
// stream with strict reading), is kUnsure: the caller then asks a decoder,
// which also names the failure. Check values are not compared here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compress/portable/formats.h"

namespace corvane::inflatedsize {

enum class Answer {
  kSized,      // size holds the whole result (several gzip members together)
  kOverLimit,  // the symbols read so far, all sound, give more than the limit
  kUnsure,     // see above: a decoder decides
};

struct Counted {
  Answer answer = Answer::kUnsure;
  uint64_t size = 0;
};

// The size of data[0..n) in format (kZLib, kGZip or kDeflate; gzip members
// one after the other count as one stream). strict: bytes after the stream
// make the answer kUnsure; otherwise they are left unread.
Counted InflatedSize(const uint8_t* data, size_t n, formats::Format format, bool strict,
                     uint64_t limit);

}  // namespace corvane::inflatedsize

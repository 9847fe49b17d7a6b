// Compression and decompression of streams of any length: zlib's streaming
// deflate and inflate between a source and a sink, in steps of a fixed size,
// so that memory does not grow with the data. Decompression reads as
// strictly as UnCompressAs: gzip members one after the other are one
// stream, bytes after the end are a failure, and the result may grow to the
// growth rule's limit for the input's size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compress/portable/failures.h"
#include "compress/portable/formats.h"

namespace corvane::zstreams {

using formats::Format;
using zlibconvert::Failure;

// Where the bytes come from. Read gives up to room bytes in *got (0 at the
// end); false when reading failed (the source keeps why).
class Source {
 public:
  virtual ~Source() = default;
  virtual bool Read(uint8_t* buffer, size_t room, size_t* got) = 0;
};

// Where the bytes go: all of them, or false (the sink keeps why).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(const uint8_t* data, size_t count) = 0;
};

// The size of each step's input and output buffer.
constexpr size_t kStep = 1024 * 1024;

// Compresses what source gives into sink in format (not kAuto) at level
// (-1 to 9); *written counts the bytes given to the sink. A failed read or
// write gives Failure::kSystem.
Failure Compress(Source& source, Sink& sink, Format format, int level, uint64_t* written);

// Decompresses source into sink; kAuto reads gzip when the data starts with
// the gzip bytes, else zlib. A result larger than limit fails with kTooLarge
// (the bytes up to the limit have reached the sink).
Failure Decompress(Source& source, Sink& sink, Format format, uint64_t limit, uint64_t* written);

}  // namespace corvane::zstreams

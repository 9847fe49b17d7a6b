// The ZLib object's conversions: whole buffers in the zlib, gzip or raw
// deflate format. Compression: zlib's deflate for short inputs, libdeflate
// (at the level that is at most zlib's size) above. Decompression: one pass
// of libdeflate straight into the storage that the caller receives; zlib's
// streaming inflate only measures a result larger than that storage and
// names the failures. Each conversion ends with an Outcome.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#include "compress/portable/failures.h"
#include "compress/portable/formats.h"

namespace corvane::zlibconvert {

using formats::Format;

// The convert type that compresses; every other value decompresses.
constexpr LONG kCompress = 0x10000;

// The end of a conversion: success, or a failure with its system code.
struct Outcome {
  Failure failure = Failure::kNone;
  DWORD system = 0;  // for Failure::kSystem

  bool ok() const { return failure == Failure::kNone; }
  static Outcome System(DWORD code) { return {Failure::kSystem, code}; }
  // The code of the zlib release this object first used for the same
  // failure (0 for success, a system code for kSystem): the numbers that
  // Convert, Compress and UnCompress report. Not for kNoOutput.
  long ZLibCode() const;
};

// What a call asks for.
struct Request {
  bool compress = false;
  Format format = Format::kZLib;
  LONG level = -1;      // compression only
  bool strict = false;  // reading: bytes after the stream are a failure
  LONG outputType = 1;  // the OutputTypes value of the result
};

// Converts n bytes into the result of the output type in result, which must
// be Empty on entry and stays Empty on failure. An unknown output type gives
// Empty after a successful conversion.
Outcome ConvertBuffer(const BYTE* data, ULONG n, const Request& request, VARIANT* result);

// The same for a string: its characters become bytes of the ANSI code page
// first, "%" standing for a character that has no equivalent there.
Outcome ConvertString(BSTR text, const Request& request, VARIANT* result);

// The measuring pass alone (zlib's inflate, no output kept), with the result
// size capped at ceiling instead of 2^31 - 1: lets tests show where growth
// stops without gigabytes of data.
Outcome MeasureWithCeiling(const BYTE* data, ULONG n, Format format, uint64_t ceiling,
                           uint64_t* size);

}  // namespace corvane::zlibconvert

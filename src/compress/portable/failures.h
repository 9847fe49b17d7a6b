// Why a conversion of the ZLib object failed, for whole buffers and for
// streams alike: each failure has one row of ZLib's failure table.
#pragma once

namespace corvane::zlibconvert {

enum class Failure {
  kNone,
  kNotTheFormat,     // the data does not start as the format requires
  kCorrupt,          // invalid compressed data
  kCheckValue,       // a wrong Adler-32, CRC-32, length or header check
  kCutShort,         // the data ends before the stream does (also no data)
  kTooLarge,         // the result exceeds the growth limit, or a result size
  kTrailingBytes,    // bytes follow the stream (strict reading only)
  kNeedsDictionary,  // the stream needs a preset dictionary
  kBadLevel,         // a compression level outside -1 to 9
  kZLibMemory,       // a compressor or decompressor could not get memory
  kSystem,           // a system call failed with `system`
  kNoOutput,         // the result value could not be made
};

// What zlib's inflate means by a data error, told by its message.
Failure DataFailure(const char* message);

}  // namespace corvane::zlibconvert

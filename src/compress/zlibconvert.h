// The ZLib object's conversions: whole buffers through zlib into one of the
// four result forms. Each returns a result code: 0 on success, a zlib code
// (negative, or 2 for data that needs a preset dictionary), a system error
// code, or kOutputNotCreated.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

namespace corvane::zlibconvert {

// The convert type that compresses; every other value decompresses.
constexpr LONG kCompress = 0x10000;
// The convert type that UnCompress passes.
constexpr LONG kUnCompress = 0x20000;

// The result value (array, string or ByteArray object) could not be made.
constexpr long kOutputNotCreated = -0x7FFFFFFF;

// Compresses or decompresses n bytes and builds the result of the output type
// in result, which must be Empty on entry and stays Empty on failure. An
// unknown output type gives Empty after a successful conversion.
long ConvertBuffer(const BYTE* data, ULONG n, LONG convertType, LONG level, LONG outputType,
                   VARIANT* result);

// The same for a string: its characters become bytes of the ANSI code page
// first, "%" standing for a character that has no equivalent there.
long ConvertString(BSTR text, LONG convertType, LONG level, LONG outputType, VARIANT* result);

// Decompression alone, with the result size capped at ceiling instead of
// 2^31 - 1: lets tests show where growth stops without gigabytes of data.
long InflateWithCeiling(const BYTE* data, ULONG n, uint64_t ceiling, uint64_t* produced);

}  // namespace corvane::zlibconvert

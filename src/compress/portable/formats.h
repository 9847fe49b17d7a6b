// The three stream formats the ZLib object reads and writes, and how a
// reader tells them apart by their first bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::formats {

// The values of the type library's ZLibFormats enumeration.
enum class Format : int32_t {
  kZLib = 0,     // RFC 1950: two-byte header, deflate data, Adler-32
  kGZip = 1,     // RFC 1952: header, deflate data, CRC-32 and length
  kDeflate = 2,  // RFC 1951: deflate data alone
  kAuto = 3,     // reading only: zlib or gzip, whichever the data starts with
};

// The format that a number names, or false for an unknown number.
bool FormatFromNumber(int32_t number, Format* format);

// A gzip member starts with these two bytes.
constexpr uint8_t kGZipMagic0 = 0x1F;
constexpr uint8_t kGZipMagic1 = 0x8B;

// True when the bytes start with the gzip magic number.
bool StartsGZipMember(const uint8_t* data, size_t n);

// True when the bytes start with a valid zlib header: deflate method, a
// window of at most 32 KiB and the header check (a multiple of 31).
bool StartsZLibStream(const uint8_t* data, size_t n);

// The format of data for kAuto (gzip when it starts with the gzip magic
// number, else zlib); the given format unchanged otherwise.
Format Resolve(Format format, const uint8_t* data, size_t n);

// zlib's windowBits for the format's streams (32 KiB window): 15 zlib, 31
// gzip (one member), -15 raw deflate.
int WindowBits(Format format);

}  // namespace corvane::formats

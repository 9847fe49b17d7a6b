// The digest algorithms of ByteArray.Digest and ByteArray.HMAC, chosen by
// name or by their number in the type library's DigestAlgorithms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

// Numbers as in the type library.
enum class DigestAlgorithm : int32_t {
  kNone = 0,
  kMd5 = 1,
  kSha1 = 2,
  kSha256 = 3,
  kSha384 = 4,
  kSha512 = 5,
  kCrc32 = 6,
  kAdler32 = 7,
};

// The algorithm that name stands for: "MD5", "SHA-1", "SHA-256", "SHA-384",
// "SHA-512", "CRC-32" or "Adler-32", ASCII letter case ignored, each also
// without its hyphen ("sha256"); kNone for any other name.
DigestAlgorithm DigestFromAsciiName(std::string_view name);

// The algorithm of that number; kNone for a number outside the enumeration.
DigestAlgorithm DigestFromNumber(int32_t number);

// The length of the algorithm's result in bytes.
std::size_t DigestLength(DigestAlgorithm algorithm);

// Whether the algorithm is a cryptographic hash that HMAC can be built on
// (CRC-32 and Adler-32 are checksums).
bool IsHashAlgorithm(DigestAlgorithm algorithm);

}  // namespace corvane

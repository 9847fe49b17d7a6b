// Digest algorithms by name and by number.
#include <gtest/gtest.h>

#include "bytes/portable/digest_names.h"

namespace corvane {
namespace {

// Each row gives four spellings that must all name the algorithm. The enum's own value must come
// back through DigestFromNumber, and DigestLength gives the digest size in bytes, such as 32 for
// SHA-256 or 4 for either checksum.
TEST(DigestNames, EverySpellingOfEveryAlgorithm) {
  const struct {
    const char* names[4];
    DigestAlgorithm algorithm;
    std::size_t length;
  } rows[] = {
      {{"MD5", "md5", "Md5", "mD5"}, DigestAlgorithm::kMd5, 16},
      {{"SHA-1", "SHA1", "sha-1", "sha1"}, DigestAlgorithm::kSha1, 20},
      {{"SHA-256", "SHA256", "sha-256", "Sha256"}, DigestAlgorithm::kSha256, 32},
      {{"SHA-384", "SHA384", "sha-384", "sHa384"}, DigestAlgorithm::kSha384, 48},
      {{"SHA-512", "SHA512", "sha-512", "sha512"}, DigestAlgorithm::kSha512, 64},
      {{"CRC-32", "CRC32", "crc-32", "crc32"}, DigestAlgorithm::kCrc32, 4},
      {{"Adler-32", "ADLER32", "adler-32", "adler32"}, DigestAlgorithm::kAdler32, 4},
  };
  for (const auto& row : rows) {
    for (const char* name : row.names) EXPECT_EQ(DigestFromAsciiName(name), row.algorithm) << name;
    EXPECT_EQ(DigestFromNumber(static_cast<int32_t>(row.algorithm)), row.algorithm);
    EXPECT_EQ(DigestLength(row.algorithm), row.length);
  }
}

// Only exact names count, apart from letter case and the one optional hyphen; extra blanks,
// underscores, moved or doubled hyphens, prefixes and unlisted algorithms all give kNone.
TEST(DigestNames, OtherNamesAndNumbersAreNone) {
  for (const char* name : {"", "SHA", "SHA-2", "SHA-256 ", " SHA256", "SHA_256", "SHA--256",
                           "SH-A256", "SHA2-56", "SHA256-", "-SHA256", "MD-5", "MD4", "SHA-224",
                           "SHA3-256", "crc", "adler", "HMAC-SHA256"}) {
    EXPECT_EQ(DigestFromAsciiName(name), DigestAlgorithm::kNone) << name;
  }
  // A NUL inside the view is a fourth character, so "MD5\0" is not MD5.
  EXPECT_EQ(DigestFromAsciiName(std::string_view("MD5\0", 4)), DigestAlgorithm::kNone);
  for (int32_t n : {0, -1, 8, 256, 0x7FFFFFFF}) {
    EXPECT_EQ(DigestFromNumber(n), DigestAlgorithm::kNone) << n;
  }
}

TEST(DigestNames, OnlyTheHashesCarryHmac) {
  // Across numbers 1 to 7, IsHashAlgorithm holds for each algorithm except CRC-32 and Adler-32.
  for (int32_t n = 1; n <= 7; ++n) {
    const DigestAlgorithm a = DigestFromNumber(n);
    EXPECT_EQ(IsHashAlgorithm(a), a != DigestAlgorithm::kCrc32 && a != DigestAlgorithm::kAdler32);
  }
  EXPECT_FALSE(IsHashAlgorithm(DigestAlgorithm::kNone));
}

}  // namespace
}  // namespace corvane

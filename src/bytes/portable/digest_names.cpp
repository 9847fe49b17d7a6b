// The table of digest algorithms with their names and result lengths.
#include "bytes/portable/digest_names.h"

namespace corvane {

namespace {
// One row per algorithm: its enumeration value, its spelling, its result length in bytes and
// whether HMAC may be built on it.
struct Entry {
  DigestAlgorithm algorithm;
  const char* name;  // upper case, with the hyphen where it has one
  std::size_t length;
  bool hash;
};

// Spellings must stay upper case, because Matches upper-cases only the caller's name, so a
// lower-case letter here could never match.
constexpr Entry kEntries[] = {
    {DigestAlgorithm::kMd5, "MD5", 16, true},
    {DigestAlgorithm::kSha1, "SHA-1", 20, true},
    {DigestAlgorithm::kSha256, "SHA-256", 32, true},
    {DigestAlgorithm::kSha384, "SHA-384", 48, true},
    {DigestAlgorithm::kSha512, "SHA-512", 64, true},
    {DigestAlgorithm::kCrc32, "CRC-32", 4, false},
    {DigestAlgorithm::kAdler32, "ADLER-32", 4, false},
};

// Linear search; nullptr for kNone and for any value outside the table, which lets
// DigestFromNumber turn numbers outside the enumeration into kNone.
const Entry* Find(DigestAlgorithm algorithm) {
  for (const Entry& e : kEntries) {
    if (e.algorithm == algorithm) return &e;
  }
  return nullptr;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// name equals spelling with letter case ignored, with or without the
// spelling's hyphen.
bool Matches(std::string_view name, std::string_view spelling) {
  // Example: "sha256" against "SHA-256" has size 6 against 7 with the hyphen at 3, so k jumps from
  // 3 to 4 and '2' meets '2'.
  const std::size_t hyphen = spelling.find('-');
  // With equal sizes the hyphen is compared as itself, since Upper leaves '-' unchanged.
  const bool withHyphen = name.size() == spelling.size();
  if (!withHyphen && (hyphen == std::string_view::npos || name.size() + 1 != spelling.size())) {
    return false;
  }
  for (std::size_t i = 0, k = 0; i < name.size(); ++i, ++k) {
    if (!withHyphen && k == hyphen) ++k;
    if (Upper(name[i]) != spelling[k]) return false;
  }
  return true;
}
}  // namespace

DigestAlgorithm DigestFromAsciiName(std::string_view name) {
  for (const Entry& e : kEntries) {
    if (Matches(name, e.name)) return e.algorithm;
  }
  return DigestAlgorithm::kNone;
}

DigestAlgorithm DigestFromNumber(int32_t number) {
  const Entry* e = Find(static_cast<DigestAlgorithm>(number));
  return e ? e->algorithm : DigestAlgorithm::kNone;
}

std::size_t DigestLength(DigestAlgorithm algorithm) {
  const Entry* e = Find(algorithm);
  return e ? e->length : 0;
}

bool IsHashAlgorithm(DigestAlgorithm algorithm) {
  const Entry* e = Find(algorithm);
  return e && e->hash;
}

}  // namespace corvane

#include "log/portable/pathroot.h"

namespace corvane::log {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Past one name that ends at a separator (or at the end): the position just
// after that separator, or length.
std::size_t PastName(const char* path, std::size_t length, std::size_t from, LeadByteTest isLead) {
  const std::size_t end = NextFolderEnd(path, length, from, isLead);
  return end < length ? end + 1 : length;
}

// A drive ("C:" or "C:\") at from: its length, or 0 when there is none.
std::size_t DriveLength(const char* path, std::size_t length, std::size_t from) {
  if (length - from < 2 || !IsDriveLetter(path[from]) || path[from + 1] != ':') return 0;
  return length - from > 2 && IsSeparator(path[from + 2]) ? 3 : 2;
}

bool StartsWithUnc(const char* path, std::size_t length, std::size_t from) {
  return length - from >= 4 && (path[from] == 'U' || path[from] == 'u') &&
         (path[from + 1] == 'N' || path[from + 1] == 'n') &&
         (path[from + 2] == 'C' || path[from + 2] == 'c') && IsSeparator(path[from + 3]);
}

}  // namespace

std::size_t NextFolderEnd(const char* path, std::size_t length, std::size_t from,
                          LeadByteTest isLead) {
  for (std::size_t i = from; i < length; ++i) {
    if (isLead && isLead(static_cast<unsigned char>(path[i]))) {
      ++i;  // the second byte of a double-byte character is never a separator
      continue;
    }
    if (IsSeparator(path[i])) return i;
  }
  return length;
}

std::size_t PathRootLength(const char* path, std::size_t length, LeadByteTest isLead) {
  if (std::size_t drive = DriveLength(path, length, 0)) return drive;
  if (length == 0 || !IsSeparator(path[0])) return 0;  // relative
  if (length < 2 || !IsSeparator(path[1])) return 1;   // "\": the current drive's root
  // "\\?\" and "\\.\" lead to a drive, a UNC share or a device name.
  std::size_t share = 2;
  if (length >= 4 && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
    if (std::size_t drive = DriveLength(path, length, 4)) return 4 + drive;
    if (!StartsWithUnc(path, length, 4)) return PastName(path, length, 4, isLead);
    share = 8;
  }
  // "\\server\share\": the server's name, then the share's.
  return PastName(path, length, PastName(path, length, share, isLead), isLead);
}

}  // namespace corvane::log

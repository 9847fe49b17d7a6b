// Any bytes as a file name, in a code page with double-byte characters or
// without: the root lies inside the name, every folder end found after it is
// a separator that is not the second byte of a character, the ends rise, and
// nothing is read outside the name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "log/portable/pathroot.h"

namespace {
bool Lead(unsigned char c) { return c >= 0x81 && c <= 0x9F; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const corvane::log::LeadByteTest isLead = (data[0] & 1) ? &Lead : nullptr;
  // An exact-size copy, so that a read past the name is caught.
  std::vector<char> name(data + 1, data + size);
  const char* path = name.data();
  const size_t length = name.size();
  const size_t root = corvane::log::PathRootLength(path, length, isLead);
  if (root > length) std::abort();
  // Which bytes start a character.
  std::vector<bool> starts(length, false);
  for (size_t i = 0; i < length; ++i) {
    starts[i] = true;
    if (isLead && isLead(static_cast<unsigned char>(path[i]))) ++i;
  }
  if (root < length && !starts[root]) std::abort();
  size_t previous = root;
  bool first = true;
  for (size_t end = corvane::log::NextFolderEnd(path, length, root, isLead); end < length;
       end = corvane::log::NextFolderEnd(path, length, end + 1, isLead)) {
    if ((!first && end <= previous) || end < root) std::abort();
    if (path[end] != '\\' && path[end] != '/') std::abort();
    if (!starts[end]) std::abort();
    previous = end;
    first = false;
  }
  return 0;
}

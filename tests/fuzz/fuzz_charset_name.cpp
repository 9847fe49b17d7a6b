// Character-set name lookup: a text resolves exactly when it equals a table
// name with ASCII letter case ignored, and then to that name's code page.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bytes/portable/charset_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int32_t found = corvane::CodePageFromAsciiName(text, INT32_MIN);
  int32_t expected = INT32_MIN;
  for (size_t i = 0; i < corvane::CharSetNameCount(); ++i) {
    const corvane::CharSetName& entry = corvane::CharSetNames()[i];
    if (std::strlen(entry.name) != size) continue;
    bool equal = true;
    for (size_t k = 0; k < size && equal; ++k) {
      char c = text[k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      equal = c == entry.name[k];
    }
    if (equal) {
      expected = entry.codePage;
      break;
    }
  }
  if (found != expected) abort();
  return 0;
}

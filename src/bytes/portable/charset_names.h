// The fixed table of character-set names (MIME/HTTP/HTML charset labels)
// that ByteArray.CharSet accepts, each naming one code page, and a portable
// case-insensitive lookup in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

struct CharSetName {
  const char* name;  // lowercase ASCII
  int32_t codePage;
};

// The whole table, in its fixed order.
const CharSetName* CharSetNames();
std::size_t CharSetNameCount();

// The code page that name stands for, compared as a whole with ASCII letter
// case ignored (no trimming, no reading of numbers); fallback when no name of
// the table is equal.
int32_t CodePageFromAsciiName(std::string_view name, int32_t fallback);

}  // namespace corvane

// Registration-script parser on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/portable/regscript.h"

// Only that parsing arbitrary text returns without crashing or hanging is tested; the keys and
// error text it yields go unchecked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<corvane::RegKey> keys;
  std::string error;
  corvane::ParseRegScript(std::string(reinterpret_cast<const char*>(data), size),
                          {{"MODULE", "C:\\m.dll"}}, &keys, &error);
  return 0;
}

/*
 * Maps the message that zlib's inflate gives with a data error to a Failure by exact string match:
 * a wrong check value, data that is not the format, or else corrupt data, including when no
 * message is given.
 */
#include "compress/portable/failures.h"

#include <cstring>
#include <initializer_list>

namespace corvane::zlibconvert {

Failure DataFailure(const char* message) {
  if (!message) return Failure::kCorrupt;
  for (const char* check :
       {"incorrect data check", "incorrect length check", "header crc mismatch"}) {
    if (std::strcmp(message, check) == 0) return Failure::kCheckValue;
  }
  for (const char* header : {"incorrect header check", "unknown compression method",
                             "invalid window size", "unknown header flags set"}) {
    if (std::strcmp(message, header) == 0) return Failure::kNotTheFormat;
  }
  return Failure::kCorrupt;
}

}  // namespace corvane::zlibconvert

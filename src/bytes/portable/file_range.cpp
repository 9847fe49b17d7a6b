/*
 * Maps a 1-based start and optional length onto a file's size, and checks that a double from a
 * script is a whole number fitting 64 bits.
 */
#include "bytes/portable/file_range.h"

#include <cmath>

namespace corvane {

FileRange PartToRead(uint64_t size, int64_t start, int64_t length) {
  FileRange range;
  range.offset = start > 1 ? static_cast<uint64_t>(start - 1) : 0;
  // Example: size 10, start 4, length 20 gives offset 3, rest 7, count 7; start 11 or more gives
  // offset 10, count 0.
  if (range.offset >= size) {
    range.offset = size;
    return range;
  }
  const uint64_t rest = size - range.offset;
  range.count =
      length > 0 && static_cast<uint64_t>(length) < rest ? static_cast<uint64_t>(length) : rest;
  return range;
}

bool WholeNumber(double value, int64_t* out) {
  // -2^63 and every whole double below 2^63 fit; NaN fails both tests.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return false;
  if (value != std::floor(value)) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

}  // namespace corvane

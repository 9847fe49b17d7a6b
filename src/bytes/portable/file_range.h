// Which bytes of a file ReadFrom reads, and positions given as numbers that
// scripts hold in floating point (positions past 2 GiB).
#pragma once

#include <cstdint>

namespace corvane {

struct FileRange {
  uint64_t offset = 0;  // 0-based
  uint64_t count = 0;
};

// The part of a file of `size` bytes from the 1-based position start (0 or
// less counts as 1): length bytes when length is greater than 0, otherwise
// to the end; cut at the end, and nothing at or past it.
FileRange PartToRead(uint64_t size, int64_t start, int64_t length);

// A whole number held in a double, when it is one and fits in 64 bits.
bool WholeNumber(double value, int64_t* out);

}  // namespace corvane

/*
 * Checks how PartToRead places a one-based start and a length inside a file of given size, and
 * which doubles WholeNumber takes as int64_t.
 */
#include "bytes/portable/file_range.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane {
namespace {

// Start 3 with length 4 gives offset 2 and count 4; a length of 0 reads to the end, an overlong
// length is cut, and starts past the end give count 0.
TEST(FileRange, PartsOfATenByteFile) {
  const struct {
    int64_t start, length;
    uint64_t offset, count;
  } cases[] = {
      {1, 0, 0, 10},  {3, 4, 2, 4},   {8, 0, 7, 3}, {10, -1, 9, 1}, {9, 100, 8, 2},
      {11, 4, 10, 0}, {12, 4, 10, 0}, {0, 4, 0, 4}, {-5, 4, 0, 4},  {1, 10, 0, 10},
  };
  for (const auto& c : cases) {
    const FileRange r = PartToRead(10, c.start, c.length);
    EXPECT_EQ(r.offset, c.offset) << c.start << "," << c.length;
    EXPECT_EQ(r.count, c.count) << c.start << "," << c.length;
  }
}

TEST(FileRange, PositionsPastFourGiB) {
  const uint64_t size = UINT64_C(5000000000);
  const FileRange r = PartToRead(size, INT64_C(4294967297), 1000);
  EXPECT_EQ(r.offset, UINT64_C(4294967296));
  EXPECT_EQ(r.count, 1000u);
  EXPECT_EQ(PartToRead(size, INT64_C(5000000001), 1).count, 0u);
  EXPECT_EQ(PartToRead(size, INT64_MAX, 1).count, 0u);
}

TEST(FileRange, WholeNumbersOnly) {
  int64_t n = 0;
  EXPECT_TRUE(WholeNumber(4294967297.0, &n));
  EXPECT_EQ(n, INT64_C(4294967297));
  EXPECT_TRUE(WholeNumber(-3.0, &n));
  EXPECT_EQ(n, -3);
  // 2^63 is one above INT64_MAX, so it is refused like fractions, NaN and infinity.
  for (double bad : {2.5, std::nan(""), HUGE_VAL, 9223372036854775808.0}) {
    EXPECT_FALSE(WholeNumber(bad, &n)) << bad;
  }
}

}  // namespace
}  // namespace corvane

#include "compress/portable/zlibsizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace corvane::zlibsizes {
namespace {

constexpr uint64_t kMax = 2147483647;

TEST(ZLibSizes, CompressBufferIsATenthMorePlusTwelve) {
  EXPECT_EQ(CompressBufferSize(0), 13u);
  EXPECT_EQ(CompressBufferSize(100), 123u);
  EXPECT_EQ(CompressBufferSize(1000), 1113u);
  EXPECT_EQ(CompressBufferSize(1000000000), 1100000013u);
  // Beyond what a result can hold the size stops at 2^31 - 1 (zlib then
  // reports a buffer error for data that does not fit).
  EXPECT_EQ(CompressBufferSize(2000000000), kMax);
  EXPECT_EQ(CompressBufferSize(UINT32_MAX), kMax);
}

TEST(ZLibSizes, FirstInflateSizeIsAboutThreePointThreeTimes) {
  EXPECT_EQ(FirstInflateSize(0), 13u);
  EXPECT_EQ(FirstInflateSize(100), 343u);
  EXPECT_EQ(FirstInflateSize(600000000), 1980000013u);
  // 3n + 12 no longer fits in 32 bits here: no wrap, the ceiling instead.
  EXPECT_EQ(FirstInflateSize(1431655765), kMax);
  EXPECT_EQ(FirstInflateSize(UINT32_MAX), kMax);
}

TEST(ZLibSizes, LimitIsAThousandTimesUpToTheCeiling) {
  EXPECT_EQ(InflateLimit(0), 0u);
  EXPECT_EQ(InflateLimit(1), 1000u);
  EXPECT_EQ(InflateLimit(2147483), 2147483000u);
  EXPECT_EQ(InflateLimit(2147484), kMax);
  // 1000 * 4294968 wraps to 704 in 32 bits.
  EXPECT_EQ(InflateLimit(4294968), kMax);
  EXPECT_EQ(InflateLimit(UINT32_MAX), kMax);
}

TEST(ZLibSizes, GrowthDoublesPlus256UntilTheLimitIsReached) {
  const uint64_t expected[] = {343, 942, 2140, 4536, 9328, 18912, 38080, 76416, 153088};
  uint64_t size = FirstInflateSize(100);
  for (uint64_t want : expected) {
    EXPECT_EQ(size, want);
    size = NextInflateSize(size, 100);
  }
  EXPECT_EQ(LargestInflateSize(100), 153088u);
  EXPECT_EQ(LargestInflateSize(100, 100000), 100000u);
  EXPECT_EQ(size, 0u);  // 153088 reached 100 * 1000: no further retry
  EXPECT_EQ(NextInflateSize(FirstInflateSize(0), 0), 0u);  // empty input: no retry
  EXPECT_EQ(NextInflateSize(1500000000, 2000000), kMax);
  EXPECT_EQ(NextInflateSize(kMax, 2000000), 0u);
  EXPECT_EQ(NextInflateSize(1999999999, 2000000), kMax);
  // A lower ceiling caps both the sizes and the limit.
  const uint64_t ceiling = 32 << 20;
  EXPECT_EQ(InflateLimit(1000000, ceiling), ceiling);
  EXPECT_EQ(InflateLimit(30000, ceiling), 30000000u);
  EXPECT_EQ(FirstInflateSize(20000000, ceiling), ceiling);
  EXPECT_EQ(NextInflateSize(20000000, 1000000, ceiling), ceiling);
  EXPECT_EQ(NextInflateSize(ceiling, 1000000, ceiling), 0u);
}

TEST(ZLibSizes, EverySequenceEndsWithinTheCeiling) {
  const uint64_t inputs[] = {0,       1,       7,       4096,      65536,     2147483,
                             2147484, 4294967, 4294968, 100000000, UINT32_MAX};
  for (uint64_t n : inputs) {
    uint64_t size = FirstInflateSize(n);
    uint64_t last = size;
    int steps = 0;
    while (size != 0) {
      ASSERT_LE(size, kMax) << n;
      ASSERT_GE(size, last) << n;
      last = size;
      size = NextInflateSize(size, n);
      ASSERT_LT(++steps, 64) << n;
    }
    EXPECT_GE(last, InflateLimit(n)) << n;
    EXPECT_EQ(LargestInflateSize(n), last) << n;
    EXPECT_LE(last, kMax) << n;
  }
}

// The first result storage: 12 times the input within 64 KiB and the
// largest size growth reaches.
TEST(ZLibSizes, FirstStorageIsTwelveTimesTheInputWithinItsBounds) {
  const struct {
    uint64_t n, ceiling, expected;
  } cases[] = {
      {0, kMax, 64 * 1024},  // cut to the 13 bytes that growth reaches
      {10, kMax, 64 * 1024},       {1 << 20, kMax, 12 << 20},
      {3 << 20, kMax, 36 << 20},   {200000000, kMax, kMax},  // the limit of a result
      {1 << 20, 8 << 20, 8 << 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstStorageSize(c.n, c.ceiling),
              std::min(c.expected, LargestInflateSize(c.n, c.ceiling)))
        << c.n;
  }
  EXPECT_EQ(FirstStorageSize(100), 64u * 1024);
}

// The start of a stream sets the first storage: it follows the start's
// ratio up to 64 to 1, within the first storage size and the largest size;
// a start that expands more gets 32 MiB, within the largest size.
TEST(ZLibSizes, StorageFollowsTheStartUpToTheTrustedRatio) {
  const uint64_t mb = 1 << 20;
  const struct {
    uint64_t n, produced, consumed, expected;
  } cases[] = {
      {3 * mb, 128 * 1024, 8 * 1024, 61 * mb},      // a log at 16:1: 48 MB and a quarter
      {8 * mb, 128 * 1024, 16 * 1024, 96 * mb},     // text at 8:1: 12 times the input
      {1 * mb, 128 * 1024, 2 * 1024, 81 * mb},      // 64:1, the most trusted
      {1 * mb, 128 * 1024, 2 * 1024 - 1, 32 * mb},  // beyond it: as bombs are made
      {10 * mb, 128 * 1024, 128, 32 * mb},          // a bomb: at most 32 MiB
      {100 * mb, 128 * 1024, 4 * 1024, kMax},       // 32:1 of 100 MB: the limit
      {3 * mb, 0, 0, 36 * mb},                      // nothing known: 12 times
      {3 * mb, 128 * 1024, 8 * 1024 * 4, 36 * mb},  // 4:1: still 12 times
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StorageForStart(c.n, c.produced, c.consumed), c.expected)
        << c.n << " " << c.produced << " " << c.consumed;
  }
  EXPECT_EQ(StorageForStart(1 * mb, 128 * 1024, 4 * 1024, 8 * mb), 8 * mb);  // the ceiling
  EXPECT_EQ(StorageForStart(16 * 1024, 128 * 1024, 128), LargestInflateSize(16 * 1024));
}

}  // namespace
}  // namespace corvane::zlibsizes

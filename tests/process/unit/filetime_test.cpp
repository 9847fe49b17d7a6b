// The FILETIME rule: zero, durations below high half 73365, points from it.
#include <gtest/gtest.h>

#include "process/portable/filetime.h"

namespace corvane {
namespace {

TEST(FileTimeRule, ClassifiesAtTheBoundary) {
  struct Case {
    std::uint32_t low, high;
    FileTimeKind kind;
  } cases[] = {
      {0, 0, FileTimeKind::Zero},
      {1, 0, FileTimeKind::Duration},
      {0, 1, FileTimeKind::Duration},
      {0xFFFFFFFFu, 73364, FileTimeKind::Duration},
      {0, 73365, FileTimeKind::PointInTime},
      {0, 0xFFFFFFFFu, FileTimeKind::PointInTime},
      // 2020-01-01 00:00 UTC = 132,223,104,000,000,000 intervals.
      {static_cast<std::uint32_t>(132223104000000000ull & 0xFFFFFFFFu),
       static_cast<std::uint32_t>(132223104000000000ull >> 32), FileTimeKind::PointInTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyFileTime(c.low, c.high), c.kind) << c.low << " " << c.high;
  }
}

TEST(FileTimeRule, DurationsAreDays) {
  // 1.5 s of kernel time = 15,000,000 intervals.
  EXPECT_DOUBLE_EQ(FileTimeDurationDays(15000000, 0), 1.5 / 86400.0);
  // One day exactly.
  EXPECT_DOUBLE_EQ(FileTimeDurationDays(static_cast<std::uint32_t>(864000000000ull & 0xFFFFFFFFu),
                                        static_cast<std::uint32_t>(864000000000ull >> 32)),
                   1.0);
  // The last duration, high half 73364: about 364.69 days.
  const double last = FileTimeDurationDays(0xFFFFFFFFu, 73364);
  EXPECT_NEAR(last, (73365.0 * 4294967296.0 - 1.0) / 864e9, 1e-9);
  EXPECT_GT(last, 364.68);
  EXPECT_LT(last, 364.70);
}

}  // namespace
}  // namespace corvane

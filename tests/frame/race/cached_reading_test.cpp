// The cached counter frequency under ThreadSanitizer: threads that race on
// its first use each read and store it, and never read a torn value.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "frame/portable/cached_reading.h"

namespace corvane {
namespace {

constexpr double kFrequency = 3579545.0;

TEST(CachedReading, ThreadsRacingOnFirstUseAllSeeTheOneValue) {
  for (int round = 0; round < 20; ++round) {
    CachedReading cache;
    std::atomic<int> reads{0};
    std::vector<double> seen(8, 0.0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] {
        seen[t] = cache.Get([&] {
          ++reads;
          return kFrequency;
        });
      });
    }
    for (std::thread& t : threads) t.join();
    for (double value : seen) EXPECT_EQ(value, kFrequency);
    EXPECT_GE(reads.load(), 1);
    // Kept: later uses do not read again.
    EXPECT_EQ(cache.Get([] { return 0.0; }), kFrequency);
  }
}

TEST(CachedReading, NoFacilityIsAskedAgain) {
  CachedReading cache;
  int reads = 0;
  auto none = [&] {
    ++reads;
    return 0.0;
  };
  EXPECT_EQ(cache.Get(none), 0.0);
  EXPECT_EQ(cache.Get(none), 0.0);
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace corvane

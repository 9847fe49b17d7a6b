// The rule that turns a FILETIME (100-nanosecond intervals, as two unsigned
// 32-bit halves) into a DATE: zero stays 0.0, large values are points in
// time (converted by the platform's calendar functions), small values are
// durations in days.
#pragma once

#include <cstdint>

namespace corvane {

enum class FileTimeKind { Zero, PointInTime, Duration };

// A high half of 73365 or more (at least 315,100,275,671,040 intervals,
// about 364.7 days) is a point in time: every time from 1602 on passes, and
// running times below that never do.
constexpr std::uint32_t kFirstPointInTimeHigh = 73365;

FileTimeKind ClassifyFileTime(std::uint32_t low, std::uint32_t high);

// The value as a number of days, one interval being 1/864,000,000,000 day.
double FileTimeDurationDays(std::uint32_t low, std::uint32_t high);

}  // namespace corvane

/*
 * Sorts FILETIME halves into zero, point in time or duration, and turns durations into days.
 */
#include "process/portable/filetime.h"

namespace corvane {

FileTimeKind ClassifyFileTime(std::uint32_t low, std::uint32_t high) {
  if (low == 0 && high == 0) return FileTimeKind::Zero;
  // high / 201 >= 365 holds exactly when high >= 201 * 365 = 73365, kFirstPointInTimeHigh.
  return high / 201 >= 365 ? FileTimeKind::PointInTime : FileTimeKind::Duration;
}

double FileTimeDurationDays(std::uint32_t low, std::uint32_t high) {
  const double intervals = static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
  return intervals * 1.1574074074074074e-12;
}

}  // namespace corvane

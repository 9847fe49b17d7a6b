/*
 * Answers the counter frequency from CachedReading, whose reader asks QueryPerformanceFrequency
 * and gives 0.0 when that call fails.
 */
#include "frame/counter.h"

#include <windows.h>

#include "frame/portable/cached_reading.h"

namespace corvane {

namespace {
CachedReading g_frequency;
}  // namespace

double CounterFrequency() {
  return g_frequency.Get([] {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) return 0.0;
    return static_cast<double>(frequency.QuadPart);
  });
}

}  // namespace corvane

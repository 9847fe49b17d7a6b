// The clock of the LogFile object, with a seam through which tests replace
// it (the test programs link the library's code directly; the DLL exports
// nothing of this).
#pragma once

#include <windows.h>

#include "log/portable/datetemplate.h"

namespace corvane::log {

// One reading of the clock as local time (local) or UTC, with its zone.
struct ClockReading {
  SYSTEMTIME time{};
  CalendarTime calendar;       // its zone name is zoneName
  char zoneName[64] = {};      // in the ANSI code page
  char zoneNameUtf8[64] = {};  // the same name in UTF-8
};

// The reading's calendar with the zone name in codePage (0 the ANSI code
// page, or 65001 UTF-8), for the text of a log written in that code page.
CalendarTime CalendarIn(const ClockReading& reading, UINT codePage);

// Reads the clock. The zone offset and name are known for UTC and, from the
// system's time-zone settings, for local time.
void ReadClock(bool local, ClockReading* out);

// A time in 100-ns units as one number.
ULONGLONG Ticks(const FILETIME& ft);

// The high-resolution counter times scale, divided by its frequency (0 when
// the machine has no such counter).
LONGLONG ScaledPerfCounter(double scale);

// Test seam: a replacement for the system clock (null restores it). With a
// replacement, UTC readings carry the zone "UTC" and local ones no zone.
using ClockForTest = void (*)(bool local, SYSTEMTIME* time);
void SetClockForTest(ClockForTest clock);

}  // namespace corvane::log

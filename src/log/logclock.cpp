#include "log/logclock.h"

#include <atomic>
#include <cstring>

#include "frame/counter.h"
#include "frame/raii.h"
#include "frame/values.h"

namespace corvane::log {

namespace {

std::atomic<ClockForTest> g_testClock{nullptr};

constexpr ULONGLONG kTicksPerMinute = 600000000ULL;  // 100-ns units

// The difference between local time and UTC changes only on whole minutes
// (daylight-saving changes and zone offsets are whole minutes), so it is
// looked up once per UTC minute and cached for all objects.
struct ZoneCache {
  CriticalSection lock;
  ULONGLONG minute = ~0ULL;
  bool known = false;
  LONGLONG biasTicks = 0;  // local minus UTC
  int offsetMinutes = 0;
  char name[64] = {};
  char nameUtf8[64] = {};
};

ZoneCache& Zone() {
  static ZoneCache cache;
  return cache;
}

FILETIME ToFileTime(ULONGLONG ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

void FillCalendar(ClockReading* out) {
  const SYSTEMTIME& st = out->time;
  out->calendar.year = st.wYear;
  out->calendar.month = st.wMonth;
  out->calendar.day = st.wDay;
  out->calendar.hour = st.wHour;
  out->calendar.minute = st.wMinute;
  out->calendar.second = st.wSecond;
}

// A zone name in a code page, never by best fit; empty when it does not fit.
void ZoneNameIn(UINT codePage, const wchar_t* zoneName, char* name, size_t nameSize) {
  DWORD error = 0;
  const int n = TextToCodePage(codePage, zoneName, lstrlenW(zoneName), Unrepresentable::kReplace,
                               name, static_cast<int>(nameSize) - 1, &error);
  name[n > 0 ? n : 0] = '\0';
}

// Local minus UTC in whole minutes at the instant utc, with the zone's
// current name in the ANSI code page and in UTF-8; false when the system
// cannot tell.
bool LookUpZone(ULONGLONG utc, int* offsetMinutes, char* name, char* nameUtf8, size_t nameSize) {
  *offsetMinutes = 0;
  name[0] = '\0';
  nameUtf8[0] = '\0';
  SYSTEMTIME utcTime, localTime;
  FILETIME utcFile = ToFileTime(utc), localFile;
  if (!FileTimeToSystemTime(&utcFile, &utcTime) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime) ||
      !SystemTimeToFileTime(&localTime, &localFile)) {
    return false;
  }
  // Both readings carry milliseconds; the offset is rounded to the minute.
  const LONGLONG difference = static_cast<LONGLONG>(Ticks(localFile) - (utc - utc % 10000ULL));
  const LONGLONG half = static_cast<LONGLONG>(kTicksPerMinute / 2);
  *offsetMinutes = static_cast<int>((difference + (difference < 0 ? -half : half)) /
                                    static_cast<LONGLONG>(kTicksPerMinute));
  TIME_ZONE_INFORMATION zone;
  const DWORD id = GetTimeZoneInformation(&zone);
  const wchar_t* zoneName = id == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightName : zone.StandardName;
  if (id != TIME_ZONE_ID_INVALID) {
    ZoneNameIn(CP_ACP, zoneName, name, nameSize);
    ZoneNameIn(CP_UTF8, zoneName, nameUtf8, nameSize);
  }
  return true;
}

// The system's reading of the time: the precise one where the system has
// it (Windows 8 and later). Under Wine it costs less than half of the coarse
// one, which is a call into the system there; on Windows both cost next to
// nothing beside a line's write.
using SystemTimeReader = void(WINAPI*)(FILETIME*);
SystemTimeReader SystemTimeFunction() {
  static const SystemTimeReader reader = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC precise =
        kernel ? GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
    return precise ? reinterpret_cast<SystemTimeReader>(reinterpret_cast<void*>(precise))
                   : &GetSystemTimeAsFileTime;
  }();
  return reader;
}

}  // namespace

ULONGLONG Ticks(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

LONGLONG ScaledPerfCounter(double scale) {
  const double frequency = CounterFrequency();
  if (frequency == 0) return 0;
  LARGE_INTEGER counter;
  if (!QueryPerformanceCounter(&counter)) return 0;
  return static_cast<LONGLONG>(static_cast<double>(counter.QuadPart) * scale / frequency);
}

void SetClockForTest(ClockForTest clock) { g_testClock.store(clock); }

CalendarTime CalendarIn(const ClockReading& reading, UINT codePage) {
  CalendarTime calendar = reading.calendar;
  if (calendar.zoneName && codePage == CP_UTF8) calendar.zoneName = reading.zoneNameUtf8;
  return calendar;
}

void ReadClock(bool local, ClockReading* out) {
  out->calendar = CalendarTime();
  out->zoneName[0] = '\0';
  out->zoneNameUtf8[0] = '\0';
  if (const ClockForTest clock = g_testClock.load()) {
    clock(local, &out->time);
    FillCalendar(out);
    if (!local) {
      out->calendar.zoneKnown = true;
      std::strcpy(out->zoneName, "UTC");
      std::strcpy(out->zoneNameUtf8, "UTC");
      out->calendar.zoneName = out->zoneName;
    }
    return;
  }
  FILETIME now;
  SystemTimeFunction()(&now);
  ULONGLONG ticks = Ticks(now);
  if (local) {
    ZoneCache& zone = Zone();
    Lock guard(zone.lock);
    const ULONGLONG minute = ticks / kTicksPerMinute;
    if (minute != zone.minute) {
      zone.known =
          LookUpZone(ticks, &zone.offsetMinutes, zone.name, zone.nameUtf8, sizeof zone.name);
      zone.biasTicks =
          static_cast<LONGLONG>(zone.offsetMinutes) * static_cast<LONGLONG>(kTicksPerMinute);
      zone.minute = minute;
    }
    ticks += static_cast<ULONGLONG>(zone.biasTicks);
    out->calendar.zoneKnown = zone.known;
    out->calendar.zoneOffsetMinutes = zone.offsetMinutes;
    std::memcpy(out->zoneName, zone.name, sizeof out->zoneName);
    std::memcpy(out->zoneNameUtf8, zone.nameUtf8, sizeof out->zoneNameUtf8);
  } else {
    out->calendar.zoneKnown = true;
    std::strcpy(out->zoneName, "UTC");
    std::strcpy(out->zoneNameUtf8, "UTC");
  }
  const FILETIME shifted = ToFileTime(ticks);
  if (local && !out->calendar.zoneKnown) {
    GetLocalTime(&out->time);  // no zone to shift by: the system's local time
  } else if (!FileTimeToSystemTime(&shifted, &out->time)) {
    GetSystemTime(&out->time);
  }
  FillCalendar(out);
  out->calendar.zoneName = out->zoneName;
}

}  // namespace corvane::log

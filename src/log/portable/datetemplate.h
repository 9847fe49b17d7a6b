// Date-and-time templates: "ex%y%m%d.log", "%Y-%m-%d+%H:%M:%S" and the like,
// expanded as the C library's strftime does in the "C" locale, with the '#'
// flag as the Windows C library reads it. Written here rather than taken
// from the C runtime because the Windows runtime ends the host process on a
// conversion it does not know; this one copies such a conversion literally.
//
// Conversions: %a %A %b %B %c %C %d %D %e %F %g %G %h %H %I %j %m %M %n %p
// %r %R %S %t %T %u %U %V %w %W %x %X %y %Y %z %Z and %%. The E and O
// modifiers (%Ey, %OH, ...) are accepted where C allows them and change
// nothing in the "C" locale. With '#' (%#d, %#H, ...) numbers lose their
// leading zeros or blanks, %#x and %#c give the long date form, and the flag
// is ignored elsewhere. The weekday and the day of the year are computed from
// the date, so %a %A %u %w %j %U %W %V %g %G are correct for any date of the
// proleptic Gregorian calendar.
#pragma once

#include <cstddef>

namespace corvane::log {

struct CalendarTime {
  int year = 1970;  // full year, e.g. 2004
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;     // 0 to 23
  int minute = 0;   // 0 to 59
  int second = 0;   // 0 to 60
  // The zone the time is given in, when known: used by %z (+hhmm) and %Z.
  // Unknown zones give no characters for either.
  bool zoneKnown = false;
  int zoneOffsetMinutes = 0;       // east of UTC
  const char* zoneName = nullptr;  // NUL-terminated; null for none
};

// Expands format[0..formatLength) for time into out, which holds outSize
// bytes. On success out holds the text and a terminating zero and the result
// is its length. When the text and its terminator do not fit, the result is
// kDoesNotFit and out holds the empty text (when outSize > 0). Nothing is read
// or written outside the two buffers.
constexpr std::ptrdiff_t kDoesNotFit = -1;
std::ptrdiff_t ExpandDateTemplate(const char* format, std::size_t formatLength,
                                  const CalendarTime& time, char* out, std::size_t outSize);

// The expansion of one format for the latest time it was asked for: lines
// written within the same second share one expansion of the format instead
// of each making it anew. Formats of up to kCachedFormatSize bytes are kept;
// a longer one is expanded on every call.
class DateTextCache {
 public:
  static constexpr std::size_t kTextSize = 32;
  static constexpr std::size_t kCachedFormatSize = 64;

  // What ExpandDateTemplate(format, formatLength, time, out, kTextSize)
  // gives; *text points at the expansion (held until the next call).
  std::ptrdiff_t Expand(const char* format, std::size_t formatLength, const CalendarTime& time,
                        const char** text);

 private:
  bool Holds(const char* format, std::size_t formatLength, const CalendarTime& time) const;

  bool valid_ = false;
  char format_[kCachedFormatSize] = {};
  std::size_t formatLength_ = 0;
  CalendarTime time_;
  char zoneName_[64] = {};
  char text_[kTextSize] = {};
  std::ptrdiff_t length_ = 0;
};

// Weekday (0 = Sunday) and day of the year (0 = 1 January) of a date.
int WeekdayOf(int year, int month, int day);
int DayOfYear(int year, int month, int day);

}  // namespace corvane::log

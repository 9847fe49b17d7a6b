#include "log/portable/datetemplate.h"

#include <cstdint>
#include <cstring>

namespace corvane::log {

namespace {

const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// Floor division and modulo, correct for negative numbers.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date; the month may lie
// outside 1..12 and the day outside the month, they carry over.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y += FloorDiv(m - 1, 12);
  m = FloorMod(m - 1, 12) + 1;
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;                                    // 0..399
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // from 1 March
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The year of a day count (inverse of DaysFromCivil for the year only).
int64_t YearFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return yoe + era * 400 + (m <= 2);
}

// Everything the conversions need, computed once per expansion.
struct Fields {
  explicit Fields(const CalendarTime& t) : time(t) {
    const int64_t days = DaysFromCivil(t.year, t.month, t.day);
    wday = FloorMod(days + 4, 7);  // 1970-01-01 was a Thursday
    yday = days - DaysFromCivil(t.year, 1, 1);
    // ISO 8601: the week belongs to the year of its Thursday.
    const int64_t mondayBased = FloorMod(wday + 6, 7);
    const int64_t thursday = days - mondayBased + 3;
    isoYear = YearFromDays(thursday);
    isoWeek = (thursday - DaysFromCivil(isoYear, 1, 1)) / 7 + 1;
  }
  const CalendarTime& time;
  int64_t wday;
  int64_t yday;
  int64_t isoYear;
  int64_t isoWeek;
};

class Writer {
 public:
  Writer(char* out, size_t size) : out_(out), size_(size) {}

  void Put(char c) {
    // One byte is always kept for the terminator.
    if (used_ + 1 >= size_) {
      overflow_ = true;
      return;
    }
    out_[used_++] = c;
  }
  void Put(const char* s, size_t n) {
    for (size_t i = 0; i < n && !overflow_; ++i) Put(s[i]);
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
  // A decimal number, at least width digits, padded with pad; noPad drops
  // the padding (the '#' flag).
  void Number(int64_t value, int width, char pad, bool noPad) {
    char digits[24];
    int n = 0;
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) Put('-');
    if (!noPad)
      for (int i = n; i < width; ++i) Put(pad);
    while (n) Put(digits[--n]);
  }
  // A name from a table, or "?" for an index outside it.
  void Name(const char* const* table, int64_t count, int64_t index, bool abbreviated) {
    if (index < 0 || index >= count) return Put('?');
    Put(table[index], abbreviated ? 3 : std::strlen(table[index]));
  }

  bool overflow() const { return overflow_; }
  size_t used() const { return used_; }

 private:
  char* out_;
  size_t size_;
  size_t used_ = 0;
  bool overflow_ = false;
};

bool Convert(Writer& w, char letter, bool alt, const Fields& f);

// A conversion that is one number of the time; false when the letter is
// not one.
bool ConvertNumber(Writer& w, char letter, bool alt, const Fields& f) {
  const CalendarTime& t = f.time;
  switch (letter) {
    case 'C':
      w.Number(FloorDiv(t.year, 100), 2, '0', alt);
      return true;
    case 'd':
      w.Number(t.day, 2, '0', alt);
      return true;
    case 'e':
      w.Number(t.day, 2, ' ', alt);
      return true;
    case 'g':
      w.Number(FloorMod(f.isoYear, 100), 2, '0', false);
      return true;
    case 'G':
      w.Number(f.isoYear, 4, '0', false);
      return true;
    case 'H':
      w.Number(t.hour, 2, '0', alt);
      return true;
    case 'I': {
      const int64_t h = FloorMod(t.hour, 12);
      w.Number(h == 0 ? 12 : h, 2, '0', alt);
      return true;
    }
    case 'j':
      w.Number(f.yday + 1, 3, '0', alt);
      return true;
    case 'm':
      w.Number(t.month, 2, '0', alt);
      return true;
    case 'M':
      w.Number(t.minute, 2, '0', alt);
      return true;
    case 'S':
      w.Number(t.second, 2, '0', alt);
      return true;
    case 'u':
      w.Number(f.wday == 0 ? 7 : f.wday, 1, '0', false);
      return true;
    case 'U':
      w.Number((f.yday + 7 - f.wday) / 7, 2, '0', alt);
      return true;
    case 'V':
      w.Number(f.isoWeek, 2, '0', alt);
      return true;
    case 'w':
      w.Number(f.wday, 1, '0', false);
      return true;
    case 'W':
      w.Number((f.yday + 7 - FloorMod(f.wday + 6, 7)) / 7, 2, '0', alt);
      return true;
    case 'y':
      w.Number(FloorMod(t.year, 100), 2, '0', alt);
      return true;
    case 'Y':
      w.Number(t.year, 4, '0', alt);
      return true;
    default:
      return false;
  }
}

// A conversion that is a word or a sign: names of days and months, AM/PM,
// the zone, line break, tab and '%'; false when the letter is not one.
bool ConvertText(Writer& w, char letter, const Fields& f) {
  const CalendarTime& t = f.time;
  switch (letter) {
    case 'a':
    case 'A':
      w.Name(kWeekdays, 7, f.wday, letter == 'a');
      return true;
    case 'b':
    case 'h':
    case 'B':
      w.Name(kMonths, 12, int64_t{t.month} - 1, letter != 'B');
      return true;
    case 'p':
      w.Put(FloorMod(t.hour, 24) < 12 ? "AM" : "PM");
      return true;
    case 'z':
      if (t.zoneKnown) {
        const int64_t offset = t.zoneOffsetMinutes;
        const int64_t magnitude = offset < 0 ? -offset : offset;
        w.Put(offset < 0 ? '-' : '+');
        w.Number(magnitude / 60, 2, '0', false);
        w.Number(magnitude % 60, 2, '0', false);
      }
      return true;
    case 'Z':
      if (t.zoneKnown && t.zoneName) w.Put(t.zoneName);
      return true;
    case 'n':
      w.Put('\n');
      return true;
    case 't':
      w.Put('\t');
      return true;
    case '%':
      w.Put('%');
      return true;
    default:
      return false;
  }
}

// Conversions joined by separators: "%m/%d/%y" and the like.
void Join(Writer& w, const char* letters, const char* separators, bool alt, const Fields& f) {
  for (size_t i = 0; letters[i]; ++i) {
    if (i > 0) w.Put(separators[i - 1]);
    Convert(w, letters[i], alt, f);
  }
}

// A conversion made of others (dates, times, both); false when the letter
// is not one.
bool ConvertComposite(Writer& w, char letter, bool alt, const Fields& f) {
  switch (letter) {
    case 'c':
      if (alt) {  // long date and time: "Tuesday, March 14, 1995, 12:41:29"
        Convert(w, 'x', true, f);
        w.Put(", ");
        Convert(w, 'T', false, f);
      } else {  // "03/14/95 12:41:29"
        Join(w, "DT", " ", false, f);
      }
      return true;
    case 'D':
      Join(w, "mdy", "//", alt, f);
      return true;
    case 'F':
      Join(w, "Ymd", "--", alt, f);
      return true;
    case 'r':
      Join(w, "IMSp", ":: ", alt, f);
      return true;
    case 'R':
      Join(w, "HM", ":", alt, f);
      return true;
    case 'T':
    case 'X':  // '#' is ignored on %X
      Join(w, "HMS", "::", alt && letter == 'T', f);
      return true;
    case 'x':
      if (alt) {  // long date: "Tuesday, March 14, 1995"
        Convert(w, 'A', false, f);
        w.Put(", ");
        Convert(w, 'B', false, f);
        w.Put(' ');
        Convert(w, 'd', true, f);
        w.Put(", ");
        Convert(w, 'Y', false, f);
      } else {
        Convert(w, 'D', false, f);
      }
      return true;
    default:
      return false;
  }
}

// Writes one conversion; false when the letter is not one.
bool Convert(Writer& w, char letter, bool alt, const Fields& f) {
  return ConvertNumber(w, letter, alt, f) || ConvertText(w, letter, f) ||
         ConvertComposite(w, letter, alt, f);
}

// The letters that C allows after the E and O modifiers.
bool ModifierAllows(char modifier, char letter) {
  const char* allowed = modifier == 'E' ? "cCxXyY" : "deHImMSuUVwWy";
  return letter != '\0' && std::strchr(allowed, letter) != nullptr;
}

}  // namespace

int WeekdayOf(int year, int month, int day) {
  return static_cast<int>(FloorMod(DaysFromCivil(year, month, day) + 4, 7));
}

int DayOfYear(int year, int month, int day) {
  return static_cast<int>(DaysFromCivil(year, month, day) - DaysFromCivil(year, 1, 1));
}

std::ptrdiff_t ExpandDateTemplate(const char* format, size_t formatLength, const CalendarTime& time,
                                  char* out, size_t outSize) {
  if (outSize == 0) return kDoesNotFit;  // not even the terminator fits
  const Fields fields(time);
  Writer w(out, outSize);
  size_t i = 0;
  while (i < formatLength && !w.overflow()) {
    if (format[i] != '%') {
      w.Put(format[i++]);
      continue;
    }
    // '%', an optional '#', an optional E or O modifier, a letter.
    size_t j = i + 1;
    bool alt = false;
    if (j < formatLength && format[j] == '#') {
      alt = true;
      ++j;
    }
    char modifier = '\0';
    if (j < formatLength && (format[j] == 'E' || format[j] == 'O')) modifier = format[j++];
    if (j >= formatLength) {  // a conversion cut off by the end: copied as it stands
      w.Put(format + i, formatLength - i);
      break;
    }
    const char letter = format[j];
    const bool known =
        (modifier == '\0' || ModifierAllows(modifier, letter)) && Convert(w, letter, alt, fields);
    if (!known) w.Put(format + i, j + 1 - i);  // not a conversion: copied literally
    i = j + 1;
  }
  if (w.overflow()) {
    out[0] = '\0';
    return kDoesNotFit;
  }
  out[w.used()] = '\0';
  return static_cast<std::ptrdiff_t>(w.used());
}

bool DateTextCache::Holds(const char* format, size_t formatLength, const CalendarTime& time) const {
  if (!valid_ || formatLength != formatLength_ || std::memcmp(format, format_, formatLength) != 0) {
    return false;
  }
  const CalendarTime& t = time_;
  if (time.second != t.second || time.minute != t.minute || time.hour != t.hour ||
      time.day != t.day || time.month != t.month || time.year != t.year ||
      time.zoneKnown != t.zoneKnown || time.zoneOffsetMinutes != t.zoneOffsetMinutes) {
    return false;
  }
  const char* zone = time.zoneName ? time.zoneName : "";
  return std::strncmp(zone, zoneName_, sizeof zoneName_) == 0 &&
         std::strlen(zone) < sizeof zoneName_;
}

std::ptrdiff_t DateTextCache::Expand(const char* format, size_t formatLength,
                                     const CalendarTime& time, const char** text) {
  *text = text_;
  if (Holds(format, formatLength, time)) return length_;
  length_ = ExpandDateTemplate(format, formatLength, time, text_, sizeof text_);
  const char* zone = time.zoneName ? time.zoneName : "";
  valid_ = formatLength <= sizeof format_ && std::strlen(zone) < sizeof zoneName_;
  if (valid_) {
    if (formatLength) std::memcpy(format_, format, formatLength);
    formatLength_ = formatLength;
    time_ = time;
    time_.zoneName = nullptr;
    std::strcpy(zoneName_, zone);
  }
  return length_;
}

}  // namespace corvane::log

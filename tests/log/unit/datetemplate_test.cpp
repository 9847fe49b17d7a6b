// The date-and-time template expander.
#include "log/portable/datetemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <random>
#include <string>

namespace corvane::log {
namespace {

CalendarTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  CalendarTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

// The buffer is prefilled with a fixed byte, so the NUL check at out[n] passes only if the
// expander wrote the terminator itself. The kDoesNotFit result becomes a marker string that
// comparisons can show.
std::string Expand(const std::string& format, const CalendarTime& t, size_t size = 260) {
  std::string out(size, '\x55');
  const std::ptrdiff_t n = ExpandDateTemplate(format.data(), format.size(), t, out.data(), size);
  if (n == kDoesNotFit) return "<does not fit>";
  EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
  return out.substr(0, static_cast<size_t>(n));
}

TEST(DateTemplate, DefaultFormatsAndFileNames) {
  const CalendarTime t = At(2004, 5, 3, 9, 7, 5);
  EXPECT_EQ(Expand("%Y-%m-%d+%H:%M:%S", t), "2004-05-03+09:07:05");
  EXPECT_EQ(Expand("C:\\logs\\ex%y%m%d.log", t), "C:\\logs\\ex040503.log");
  EXPECT_EQ(Expand("%H:%M:%S", At(1999, 12, 31, 23, 59, 58)), "23:59:58");
  EXPECT_EQ(Expand("plain.log", t), "plain.log");
  EXPECT_EQ(Expand("", t), "");
}

// Weekday, day of the year and week numbers, checked against an independent
// calendar implementation.
TEST(DateTemplate, WeekdaysDaysOfYearAndWeeks) {
  struct Case {
    int y, m, d;
    // Each expected string follows the format's order: %a %A %j %U %W %V %G %u %w.
    const char* expected;
  } cases[] = {
      {2004, 5, 3, "Mon Monday 124 18 18 19 2004 1 1"},
      {1999, 12, 31, "Fri Friday 365 52 52 52 1999 5 5"},
      {2000, 1, 1, "Sat Saturday 001 00 00 52 1999 6 6"},
      {2021, 1, 3, "Sun Sunday 003 01 00 53 2020 7 0"},
      {2020, 12, 31, "Thu Thursday 366 52 52 53 2020 4 4"},
      {1995, 3, 14, "Tue Tuesday 073 11 11 11 1995 2 2"},
      {1900, 3, 1, "Thu Thursday 060 08 09 09 1900 4 4"},
      {2400, 2, 29, "Tue Tuesday 060 09 09 09 2400 2 2"},
      {1600, 1, 1, "Sat Saturday 001 00 00 52 1599 6 6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand("%a %A %j %U %W %V %G %u %w", At(c.y, c.m, c.d)), c.expected)
        << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(DateTemplate, EveryConversionOnce) {
  const CalendarTime t = At(1995, 3, 4, 13, 5, 9);
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%b %h %B", "Mar Mar March"},
      {"%c", "03/04/95 13:05:09"},
      {"%C %y %Y %g", "19 95 1995 95"},
      {"%d %e %D %F", "04  4 03/04/95 1995-03-04"},
      {"%H %I %p %M %S", "13 01 PM 05 09"},
      {"%r|%R|%T|%X|%x", "01:05:09 PM|13:05|13:05:09|13:05:09|03/04/95"},
      {"a%nb%tc%%d", "a\nb\tc%d"},
      {"%Ey %EY %Ec %Od %OH %Oy", "95 1995 03/04/95 13:05:09 04 13 95"},
      {"%I %p", "01 PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.format, t), c.expected) << c.format;
  // Hour 0 shows as 12 AM and hour 12 as 12 PM, never 00.
  EXPECT_EQ(Expand("%I %p", At(2000, 1, 1, 0, 0, 0)), "12 AM");
  EXPECT_EQ(Expand("%I %p", At(2000, 1, 1, 12, 0, 0)), "12 PM");
}

TEST(DateTemplate, HashFlagDropsLeadingZerosAndGivesLongForms) {
  const CalendarTime t = At(2004, 5, 3, 9, 7, 5);
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%#d %#m %#y %#H %#M %#S %#j %#I", "3 5 4 9 7 5 124 9"},
      {"%#e|%#D|%#F|%#T|%#R|%#r", "3|5/3/4|2004-5-3|9:7:5|9:7|9:7:5 AM"},
      {"%#x", "Monday, May 3, 2004"},
      {"%#c", "Monday, May 3, 2004, 09:07:05"},
      {"%#a %#A %#b %#B %#p %#X %#%", "Mon Monday May May AM 09:07:05 %"},
      {"%#U %#W %#V", "18 18 19"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.format, t), c.expected) << c.format;
  // The hash flag drops the padding, so year 45 gives "45" here and "0045" on the next line; %#j
  // of 2004-05-03 gives 124.
  EXPECT_EQ(Expand("%#Y", At(45, 1, 1)), "45");
  EXPECT_EQ(Expand("%Y", At(45, 1, 1)), "0045");
}

TEST(DateTemplate, UnknownConversionsAndTrailingPercentAreCopied) {
  const CalendarTime t = At(2004, 5, 3);
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%q%Y", "%q2004"},       {"%#q", "%#q"},    {"a%", "a%"},
      {"a%#", "a%#"},           {"a%E", "a%E"},    {"%Ed %Oq %OY", "%Ed %Oq %OY"},
      {"%Q%K%L%s", "%Q%K%L%s"}, {"100%%", "100%"}, {"%%%", "%%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.format, t), c.expected) << c.format;
}

TEST(DateTemplate, ZoneOnlyWhenKnown) {
  CalendarTime t = At(2004, 5, 3);
  // With no known zone, %z and %Z both expand to nothing.
  EXPECT_EQ(Expand("[%z][%Z]", t), "[][]");
  t.zoneKnown = true;
  t.zoneOffsetMinutes = -330;
  t.zoneName = "Somewhere Time";
  // -330 minutes is 5 hours 30, so %z gives "-0530".
  EXPECT_EQ(Expand("[%z][%Z]", t), "[-0530][Somewhere Time]");
  t.zoneOffsetMinutes = 60;
  t.zoneName = nullptr;
  // A known zone with a null name still gives %z, but %Z gives nothing.
  EXPECT_EQ(Expand("[%z][%Z]", t), "[+0100][]");
}

TEST(DateTemplate, OutputThatDoesNotFitIsRefusedWithoutWritingPastTheBuffer) {
  const CalendarTime t = At(2004, 5, 3, 9, 7, 5);
  // 19 characters need 20 bytes.
  EXPECT_EQ(Expand("%Y-%m-%d+%H:%M:%S", t, 20), "2004-05-03+09:07:05");
  char out[32];
  std::memset(out, 'x', sizeof out);
  // The 19 characters need 20 bytes, so a 19-byte buffer is refused. The buffer still gets a NUL
  // at index 0, and index 19 shows nothing was written past it.
  EXPECT_EQ(ExpandDateTemplate("%Y-%m-%d+%H:%M:%S", 17, t, out, 19), kDoesNotFit);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[19], 'x');  // untouched after the 19 bytes given
  // A zero-size buffer has no room even for the terminator, so it is refused even for an empty
  // format.
  EXPECT_EQ(ExpandDateTemplate("", 0, t, out, 0), kDoesNotFit);
  // 31 characters fit a 32-byte buffer, 32 do not.
  EXPECT_EQ(Expand(std::string(31, 'a'), t, 32), std::string(31, 'a'));
  EXPECT_EQ(Expand(std::string(32, 'a'), t, 32), "<does not fit>");
  EXPECT_EQ(Expand(std::string(300, 'a'), t, 260), "<does not fit>");
}

TEST(DateTemplate, OutOfRangeFieldsStayInsideTheTables) {
  CalendarTime t = At(-5, 13, 40, 25, 61, 61);
  // Month 13 and month 0 print "?" instead of reading past the name tables.
  EXPECT_EQ(Expand("%b %B", t), "? ?");
  t = At(2004, 0, 1);
  EXPECT_EQ(Expand("%b", t), "?");
  // Year -45 splits downward into -1 centuries plus 55, giving %C "-01" and %y "55", while %Y pads
  // it to "-0045".
  EXPECT_EQ(Expand("%Y %C %y", At(-45, 1, 1)), "-0045 -01 55");
}

// For dates of four-digit years the conversions that C defines alike for
// every C library agree with the host's own strftime in the "C" locale
// (the process runs in it: no setlocale call).
TEST(DateTemplate, AgreesWithTheHostLibraryOnPortableConversions) {
  const char* format =
      "%a %A %b %B %C %d %D %e %F %g %G %h %H %I %j %m %M %p %r %R %S %T %u %U %V %w %W %x %X "
      "%y %Y %%";
  std::mt19937 random(1234);
  for (int i = 0; i < 20000; ++i) {
    std::tm tm{};
    // Years 1000 to 9999 keep %Y at four digits, where the C conversions agree across libraries.
    const int year = 1000 + static_cast<int>(random() % 9000);
    const int month = 1 + static_cast<int>(random() % 12);
    const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gains a day only in leap years: 2000 gets 29 days (divisible by 400), while 1900
    // keeps 28.
    const int day = 1 + static_cast<int>(random() % (days[month - 1] + (month == 2 && leap)));
    const CalendarTime t = At(year, month, day, static_cast<int>(random() % 24),
                              static_cast<int>(random() % 60), static_cast<int>(random() % 60));
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // The host library fills in the weekday and the day of the year.
    ASSERT_NE(timegm(&tm), static_cast<time_t>(-1));
    char expected[256];
    ASSERT_GT(std::strftime(expected, sizeof expected, format, &tm), 0u);
    ASSERT_EQ(Expand(format, t, 256), expected);
  }
}

// The cache gives exactly what a fresh expansion gives, whatever changed
// since the call before: the time to the second, the zone, the format.
TEST(DateTextCache, AgreesWithAFreshExpansionAfterEveryChange) {
  DateTextCache cache;
  // 70 literal characters plus a conversion make a format longer than the cache keeps.
  const std::string longFormat = std::string(70, 'x') + "%S";
  CalendarTime t = At(2004, 5, 3, 9, 7, 5);
  // The name is held in a writable array so that the same pointer can carry a new name later.
  char zone[16] = "Zone A";
  auto check = [&](const std::string& format, const char* what) {
    const char* text = nullptr;
    const std::ptrdiff_t n = cache.Expand(format.data(), format.size(), t, &text);
    // The fresh expansion uses the cache's own text size, so both sides agree on what does not
    // fit.
    const std::string fresh = Expand(format, t, DateTextCache::kTextSize);
    EXPECT_EQ(n == kDoesNotFit ? "<does not fit>" : std::string(text, n), fresh) << what;
  };
  const std::string format = "%Y-%m-%d+%H:%M:%S %Z";
  check(format, "first");
  check(format, "same second");
  t.second = 6;
  check(format, "next second");
  t.year = 2005;
  check(format, "next year, same second");
  // A format of the same length but different text, which the cache must not mistake for the
  // previous one.
  check("%Y-%m-%d+%H:%M:%S %z", "format of the same length");
  t.zoneKnown = true;
  t.zoneName = zone;
  check(format, "zone became known");
  std::strcpy(zone, "Zone B");  // same pointer, new name
  check(format, "zone renamed");
  t.zoneOffsetMinutes = 60;
  check(format, "zone moved");
  check(longFormat, "format longer than the cache keeps");
  t.second = 7;
  check(longFormat, "long format, next second");
  // Forty literal characters are the case labelled as not fitting; both sides must give the marker
  // string.
  check(std::string(40, 'y'), "does not fit");
  check("", "empty");
  check(format, "back to the first format");
}

}  // namespace
}  // namespace corvane::log

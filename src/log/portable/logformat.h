// The parts of the log format that need no system: the line-begin fields and
// their header names, numbers as text, and the header of a new log file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/portable/linebuffer.h"

namespace corvane::log {

// A line-begin field: its bit in the LineBegin set and its name in the
// header's field list. kLineBeginFields lists them in the order in which
// they stand in every line and in the header.
struct LineBeginField {
  int32_t bit;
  const char* headerName;
};
constexpr int kLineBeginFieldCount = 14;
extern const LineBeginField kLineBeginFields[kLineBeginFieldCount];

enum LineBeginBits : int32_t {
  kBlDate = 1,
  kBlTime = 2,
  kBlDateTime = 4,
  kBlCounter = 8,
  kBlTickCount = 16,
  kBlMillisecond = 32,
  kBlMicrosecond = 64,
  kBlPerfCounter = 128,
  kBlProcessId = 256,
  kBlProcessKernelTime = 512,
  kBlProcessUserTime = 1024,
  kBlThreadId = 4096,
  kBlThreadKernelTime = 8192,
  kBlThreadUserTime = 16384,
};

// Room for any 64-bit number and its terminator.
constexpr std::size_t kNumberBufferSize = 32;

// Writes value as unsigned decimal digits, right-aligned so that the last
// digit stands just before end, and returns the first digit. The caller's
// buffer must hold at least 20 bytes before end.
inline char* FormatDecimal(uint64_t value, char* end) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  return p;
}

// A double as the C library's "%.15G" writes it (the automation platform's
// text for a double), for the values where that text is plain positional
// notation of an exact short decimal: 0.0001 <= |value| < 1e15 and value the
// nearest double to a decimal of at most 15 significant digits. Written
// right-aligned before end, with decimalSeparator; returns the first byte,
// or null for any other value (which the caller converts the slow way). The
// buffer must hold kNumberBufferSize bytes before end.
char* FormatShortDecimal(double value, char decimalSeparator, char* end);

// The text items of a new file's header, composed into buffer: fileBegin
// with its first "%s" replaced by dateText and its second by the field list
// (the header name of each field selected in lineBegin, then fieldsHeaders,
// each preceded by the field separator). Text after a third "%s" is kept
// literally. Null or empty texts add nothing.
struct HeaderParts {
  const char* fileBegin = nullptr;
  const char* dateText = nullptr;
  const char* fieldSeparator = "";
  std::size_t fieldSeparatorLength = 0;
  int32_t lineBegin = 0;
  const char* fieldsHeaders = nullptr;
};
void ComposeFileBegin(LineBuffer& buffer, const HeaderParts& parts);

// The calendar date of a day; used to tell when a new day starts.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CalendarDate& o) const {
    return year == o.year && month == o.month && day == o.day;
  }
  bool operator!=(const CalendarDate& o) const { return !(*this == o); }
};

}  // namespace corvane::log

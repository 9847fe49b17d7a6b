#include "log/portable/logformat.h"

#include <cmath>
#include <cstring>

namespace corvane::log {

const LineBeginField kLineBeginFields[kLineBeginFieldCount] = {
    {kBlDate, "date"},
    {kBlDateTime, "datetime"},
    {kBlTime, "time"},
    {kBlCounter, "counter"},
    {kBlTickCount, "tickcount"},
    {kBlMillisecond, "milisecond"},
    {kBlMicrosecond, "microsecond"},
    {kBlPerfCounter, "perfcount"},
    {kBlProcessId, "process"},
    {kBlProcessKernelTime, "process-kerneltime"},
    {kBlProcessUserTime, "process-usertime"},
    {kBlThreadId, "thread"},
    {kBlThreadKernelTime, "thread-kerneltime"},
    {kBlThreadUserTime, "thread-usertime"},
};

char* FormatShortDecimal(double value, char decimalSeparator, char* end) {
  static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (!std::isfinite(value) || (std::signbit(value) && value == 0)) return nullptr;
  if (value == 0) {
    *--end = '0';
    return end;
  }
  const double magnitude = std::fabs(value);
  if (magnitude < 1e-4 || magnitude >= 1e15) return nullptr;
  // The fewest decimals k for which magnitude is the double nearest to
  // m / 10^k; division of exact integers rounds correctly, so equality
  // proves it. Such a decimal has at most 15 significant digits, and so it
  // is what 15-digit rounding gives, trailing zeros removed.
  for (int k = 0; k <= 15; ++k) {
    const double scaled = magnitude * kPowers[k];
    if (scaled >= 1e15) return nullptr;
    // The nearest integer, rounded as the current rounding mode says (as
    // nearbyint does, without its call): scaled < 1e15 < 2^52, so adding 2^52
    // leaves no fraction bits and the sum rounds, and subtracting is exact.
    const double m = (scaled + 0x1p52) - 0x1p52;
    if (m / kPowers[k] != magnitude) continue;
    uint64_t digits = static_cast<uint64_t>(m);
    char* p = end;
    for (int i = 0; i < k; ++i) {
      *--p = static_cast<char>('0' + digits % 10);
      digits /= 10;
    }
    if (k) *--p = decimalSeparator;
    p = FormatDecimal(digits, p);  // "0" when all digits were decimals
    if (value < 0) *--p = '-';
    return p;
  }
  return nullptr;
}

void ComposeFileBegin(LineBuffer& buffer, const HeaderParts& parts) {
  const char* text = parts.fileBegin;
  if (!text || !*text) return;
  buffer.SetSeparator("", 0);
  const char* first = std::strstr(text, "%s");
  if (!first) {
    buffer.Append(text, -1);
    return;
  }
  buffer.Append(text, first - text);
  buffer.Append(parts.dateText, -1);
  const char* rest = first + 2;
  const char* second = std::strstr(rest, "%s");
  if (!second) {
    buffer.Append(rest, -1);
    return;
  }
  buffer.Append(rest, second - rest);
  buffer.SetSeparator(parts.fieldSeparator ? parts.fieldSeparator : "",
                      parts.fieldSeparator ? parts.fieldSeparatorLength : 0);
  for (const LineBeginField& field : kLineBeginFields) {
    if (parts.lineBegin & field.bit) buffer.Append(field.headerName, -1);
  }
  buffer.Append(parts.fieldsHeaders, -1);
  buffer.SetSeparator("", 0);
  buffer.Append(second + 2, -1);
}

}  // namespace corvane::log

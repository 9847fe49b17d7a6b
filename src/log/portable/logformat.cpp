#include "log/portable/logformat.h"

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

// The header composer with any FileBegin, separator and field texts, and the
// short-decimal writer with any double: both stay inside their buffers, the
// header equals a plain model, and a decimal equals the C library's "%.15G".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "log/portable/logformat.h"

namespace {

using namespace corvane::log;

// The header as its rules describe it, built with plain strings.
std::string Model(const std::string& begin, const std::string& date, const std::string& separator,
                  int32_t lineBegin, const std::string& extra) {
  if (begin.empty()) return "";
  const size_t first = begin.find("%s");
  if (first == std::string::npos) return begin;
  std::string out = begin.substr(0, first) + date;
  const size_t second = begin.find("%s", first + 2);
  if (second == std::string::npos) return out + begin.substr(first + 2);
  out += begin.substr(first + 2, second - first - 2);
  for (const LineBeginField& f : kLineBeginFields) {
    if (lineBegin & f.bit) out += separator + f.headerName;
  }
  if (!extra.empty()) out += separator + extra;
  return out + begin.substr(second + 2);
}

// The next text of the input, up to a 0xFF byte, without NULs.
std::string Take(const uint8_t*& data, size_t& size) {
  std::string s;
  while (size && *data != 0xFF) {
    if (*data) s += static_cast<char>(*data);
    ++data;
    --size;
  }
  if (size) {
    ++data;
    --size;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 8) {
    double value;
    std::memcpy(&value, data, sizeof value);
    char buffer[kNumberBufferSize];
    char* end = buffer + sizeof buffer;
    if (const char* first = FormatShortDecimal(value, '.', end)) {
      char expected[64];
      snprintf(expected, sizeof expected, "%.15G", value);
      if (std::string(first, static_cast<const char*>(end)) != expected) std::abort();
    }
  }
  if (size < 4) return 0;
  int32_t lineBegin;
  std::memcpy(&lineBegin, data, sizeof lineBegin);
  data += 4;
  size -= 4;
  const std::string begin = Take(data, size), date = Take(data, size), separator = Take(data, size),
                    extra = Take(data, size);
  LineBuffer buffer;
  HeaderParts parts;
  parts.fileBegin = begin.c_str();
  parts.dateText = date.c_str();
  parts.fieldSeparator = separator.c_str();
  parts.fieldSeparatorLength = separator.size();
  parts.lineBegin = lineBegin;
  parts.fieldsHeaders = extra.c_str();
  ComposeFileBegin(buffer, parts);
  const std::string got(buffer.data() ? buffer.data() : "", buffer.size());
  if (buffer.failed() || got != Model(begin, date, separator, lineBegin, extra)) std::abort();
  return 0;
}

// Any template, any time and any buffer size: the expander stays inside its
// buffers, terminates what it writes and reports what did not fit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "log/portable/datetemplate.h"

namespace {
bool Same(const char* a, const char* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

int TakeInt(const uint8_t*& data, size_t& size) {
  int32_t v = 0;
  const size_t n = size < sizeof v ? size : sizeof v;
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::log;
  if (size < 2) return 0;
  const size_t outSize = data[0] | ((data[1] & 1) << 8);  // 0 to 511
  const bool wild = data[1] & 2;                          // any field values, or a valid date
  data += 2;
  size -= 2;
  CalendarTime t;
  const int a = TakeInt(data, size), b = TakeInt(data, size), c = TakeInt(data, size),
            d = TakeInt(data, size);
  if (wild) {
    t.year = a;
    t.month = b;
    t.day = c;
    t.hour = d;
    t.minute = d >> 8;
    t.second = d >> 16;
    t.zoneKnown = true;
    t.zoneOffsetMinutes = a ^ d;
    t.zoneName = (d & 1) ? "Zone" : nullptr;
  } else {
    t.year = 1 + static_cast<unsigned>(a) % 9999;
    t.month = 1 + static_cast<unsigned>(b) % 12;
    t.day = 1 + static_cast<unsigned>(c) % 28;
    t.hour = static_cast<unsigned>(d) % 24;
    t.minute = static_cast<unsigned>(d >> 8) % 60;
    t.second = static_cast<unsigned>(d >> 16) % 60;
  }
  // Exact-size heap copies so that any stray access is caught.
  std::vector<char> format(data, data + size);
  char* out = outSize ? static_cast<char*>(std::malloc(outSize)) : nullptr;
  const std::ptrdiff_t n = ExpandDateTemplate(format.data(), format.size(), t, out, outSize);
  if (n == kDoesNotFit) {
    if (outSize && out[0] != '\0') std::abort();
  } else {
    if (n < 0 || static_cast<size_t>(n) >= outSize || out[n] != '\0') std::abort();
    // A format without '%' is copied as it stands.
    if ((format.empty() || !std::memchr(format.data(), '%', format.size())) &&
        (static_cast<size_t>(n) != format.size() || !Same(out, format.data(), n)))
      std::abort();
  }
  if (!wild && outSize > 0) {
    // Growing the buffer never changes a text that fitted.
    std::vector<char> big(4096 + 64 * format.size());
    const std::ptrdiff_t m =
        ExpandDateTemplate(format.data(), format.size(), t, big.data(), big.size());
    if (m == kDoesNotFit) std::abort();
    if (n != kDoesNotFit && (m != n || !Same(big.data(), out, n))) std::abort();
    if (n == kDoesNotFit && static_cast<size_t>(m) < outSize) std::abort();
  }
  std::free(out);
  return 0;
}

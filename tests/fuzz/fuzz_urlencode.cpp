// Random sequences of items, separators, suppression and encoding: the line
// buffer's bytes equal those of a plain model, and nothing leaves the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log/portable/linebuffer.h"

namespace {
std::string ModelEncode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == ' ') {
      out += '+';
    } else if (c < 0x20 || c == '%' || c == '+') {
      const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using corvane::log::LineBuffer;
  std::string separator = " ";
  LineBuffer buffer(separator.data(), separator.size());
  std::string model;
  bool suppress = true;
  std::vector<std::string> keep;  // separators must outlive their use
  size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i++];
    const size_t len = i < size ? data[i++] % 64 : 0;
    const size_t take = len < size - i ? len : size - i;
    std::string item(reinterpret_cast<const char*>(data + i), take);
    i += take;
    switch (op % 4) {
      case 0:
      case 1: {  // item, with or without encoding, explicit length
        const bool encode = op & 4;
        std::vector<char> exact(item.begin(), item.end());
        exact.push_back('\0');
        // An empty item that points at a nonzero byte writes the separator alone.
        if (take == 0 && (op & 8)) exact[0] = 'z';
        buffer.Append(exact.data(), static_cast<std::ptrdiff_t>(take), encode);
        if (exact[0] != '\0') {
          if (!suppress) model += separator;
          model += encode ? ModelEncode(item) : item;
          suppress = false;
        }
        break;
      }
      case 2:  // new separator
        keep.push_back(item);
        separator = item;
        buffer.SetSeparator(keep.back().data(), keep.back().size());
        break;
      case 3:
        buffer.SuppressSeparator();
        suppress = true;
        break;
    }
  }
  if (buffer.failed()) std::abort();
  if (buffer.size() != model.size()) std::abort();
  if (buffer.size() && std::memcmp(buffer.data(), model.data(), model.size()) != 0) std::abort();
  if (buffer.size() > buffer.capacity()) std::abort();
  return 0;
}

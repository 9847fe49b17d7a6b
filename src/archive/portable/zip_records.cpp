/*
 * Classifies entries from their name and external attributes, reading a Unix mode from the upper
 * 16 bits only for Unix and Mac hosts. Writes little-endian fields by emitting the low half first,
 * then the high half.
 */
#include "archive/portable/zip_records.h"

namespace corvane::zip {

namespace {
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixFolder = 0040000;
constexpr uint32_t kUnixLink = 0120000;
constexpr uint32_t kDosFolder = 0x10;
constexpr uint32_t kWindowsReparsePoint = 0x400;

bool HasUnixMode(uint16_t versionMadeBy) {
  // The host system is the high byte of version made by.
  const uint8_t host = static_cast<uint8_t>(versionMadeBy >> 8);
  return host == kHostUnix || host == kHostMac;
}
}  // namespace

bool Entry::IsFolder() const {
  if (!name.empty() && (name.back() == u'/' || name.back() == u'\\')) return true;
  if (HasUnixMode(versionMadeBy) && ((externalAttributes >> 16) & kUnixTypeMask) == kUnixFolder) {
    return true;
  }
  // The DOS folder bit counts only for entries with no data, so a file that carries the bit and
  // holds bytes is still a file.
  return (externalAttributes & kDosFolder) != 0 && size == 0;
}

bool Entry::IsLink() const {
  if (HasUnixMode(versionMadeBy)) {
    return ((externalAttributes >> 16) & kUnixTypeMask) == kUnixLink;
  }
  return (externalAttributes & kWindowsReparsePoint) != 0;
}

void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}

void Put32(std::string* out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

void Put64(std::string* out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v & 0xFFFFFFFFu));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace corvane::zip

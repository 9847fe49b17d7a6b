// The records of the zip format that the reader and the writer share: the
// signatures, the limits of the 16- and 32-bit fields, and one entry as the
// central directory describes it.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::zip {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;

constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraTimestamp = 0x5455;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFFu;

// The host systems of "version made by" whose external attributes carry a
// Unix mode in their upper 16 bits.
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostMac = 19;

// One entry as its central directory record gives it, with the ZIP64 and
// extended timestamp fields applied.
struct Entry {
  std::string rawName;  // the name's bytes as stored
  std::u16string name;  // decoded: UTF-8 when flagged, CP437 otherwise
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localHeaderOffset = 0;
  uint32_t externalAttributes = 0;
  bool hasUnixTime = false;
  int64_t unixTime = 0;  // seconds since 1970 (UTC), when hasUnixTime

  bool IsFolder() const;
  bool IsEncrypted() const { return (flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0; }
  // A symbolic link (Unix mode) or a reparse point (Windows attributes).
  bool IsLink() const;
};

// Little-endian fields.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Get64(const uint8_t* p) {
  return static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}
void Put16(std::string* out, uint16_t v);
void Put32(std::string* out, uint32_t v);
void Put64(std::string* out, uint64_t v);

}  // namespace corvane::zip

// Archives rewritten byte by byte into the forms other writers make, for
// the container tests and the object's tests alike: ZIP64 fields on small
// entries, ZIP64 end records on small archives, bytes before an archive,
// and many central records that all point at one entry.
#pragma once

#include <cstdint>
#include <string>

#include "archive/portable/zip_records.h"

namespace corvane::zip::test {

inline uint32_t Read32(const std::string& bytes, size_t at) {
  return Get32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}
inline uint16_t Read16(const std::string& bytes, size_t at) {
  return Get16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}
inline void Write32(std::string* bytes, size_t at, uint32_t value) {
  std::string field;
  Put32(&field, value);
  bytes->replace(at, 4, field);
}

// Where the end record of an archive without a comment starts.
inline size_t EndRecord(const std::string& archive) { return archive.size() - kEndSize; }

// The archive (one without ZIP64 records or comment) with its end record
// replaced by a ZIP64 end record, its locator and an end record whose
// fields all hold their maximum, as a writer that streams writes them.
inline std::string WithZip64End(const std::string& archive) {
  const size_t end = EndRecord(archive);
  const uint64_t count = Read16(archive, end + 10);
  const uint64_t size = Read32(archive, end + 12), offset = Read32(archive, end + 16);
  std::string out = archive.substr(0, end);
  const uint64_t recordAt = out.size();
  Put32(&out, kZip64EndSignature);
  Put64(&out, kZip64EndSize - 12);
  Put16(&out, 45);
  Put16(&out, 45);
  Put32(&out, 0);
  Put32(&out, 0);
  Put64(&out, count);
  Put64(&out, count);
  Put64(&out, size);
  Put64(&out, offset);
  Put32(&out, kZip64LocatorSignature);
  Put32(&out, 0);
  Put64(&out, recordAt);
  Put32(&out, 1);
  Put32(&out, kEndSignature);
  for (int i = 0; i < 4; ++i) Put16(&out, kMax16);
  Put32(&out, kMax32);
  Put32(&out, kMax32);
  Put16(&out, 0);
  return out;
}

// The archive of one entry (no ZIP64 records, no comment) with its central
// record holding 0xFFFFFFFF for both sizes and the local header's offset,
// and the real values in a ZIP64 extra field.
inline std::string WithZip64Extra(const std::string& archive) {
  const size_t end = EndRecord(archive);
  const size_t central = Read32(archive, end + 16);
  const size_t nameSize = Read16(archive, central + 28);
  const size_t extraSize = Read16(archive, central + 30);
  std::string record = archive.substr(central, end - central);
  std::string zip64;
  Put16(&zip64, kExtraZip64);
  Put16(&zip64, 24);
  Put64(&zip64, Read32(record, 24));  // size
  Put64(&zip64, Read32(record, 20));  // compressed size
  Put64(&zip64, Read32(record, 42));  // local header offset
  for (size_t field : {20, 24, 42}) Write32(&record, field, kMax32);
  std::string length;
  Put16(&length, static_cast<uint16_t>(extraSize + zip64.size()));
  record.replace(30, 2, length);
  record.insert(kCentralHeaderSize + nameSize, zip64);
  std::string out = archive.substr(0, central) + record + archive.substr(end);
  Write32(&out, out.size() - kEndSize + 12, static_cast<uint32_t>(record.size()));
  return out;
}

// One local header of name holding data (stored: no compression is needed
// for the sizes to add up), and `records` central records all pointing at
// it: record i names name for i == 0 and nameOf(i) otherwise.
template <class NameOf>
std::string SharedEntryArchive(const std::string& name, const std::string& data, uint32_t crc,
                               size_t records, NameOf nameOf) {
  // The fields that a local header and a central record share, from the
  // version needed to the extra field's length.
  const auto fields = [&](std::string* out, const std::string& entryName) {
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, kMethodStored);
    Put16(out, 0);
    Put16(out, (44 << 9) | (1 << 5) | 1);
    Put32(out, crc);
    Put32(out, static_cast<uint32_t>(data.size()));
    Put32(out, static_cast<uint32_t>(data.size()));
    Put16(out, static_cast<uint16_t>(entryName.size()));
    Put16(out, 0);
  };
  std::string out;
  Put32(&out, kLocalHeaderSignature);
  fields(&out, name);
  out += name + data;
  const size_t directory = out.size();
  for (size_t i = 0; i < records; ++i) {
    const std::string recordName = i == 0 ? name : nameOf(i);
    Put32(&out, kCentralHeaderSignature);
    Put16(&out, 20);  // made by
    fields(&out, recordName);
    Put16(&out, 0);  // comment
    Put16(&out, 0);  // disk
    Put16(&out, 0);  // internal attributes
    Put32(&out, 0x20);
    Put32(&out, 0);  // the local header's offset
    out += recordName;
  }
  const size_t directorySize = out.size() - directory;
  Put32(&out, kEndSignature);
  Put32(&out, 0);
  Put16(&out, static_cast<uint16_t>(records));
  Put16(&out, static_cast<uint16_t>(records));
  Put32(&out, static_cast<uint32_t>(directorySize));
  Put32(&out, static_cast<uint32_t>(directory));
  Put16(&out, 0);
  return out;
}

}  // namespace corvane::zip::test

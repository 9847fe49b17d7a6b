/*
 * Turns NewEntry values into zip local headers, central headers and end records, and writes them
 * through OutputFile while position_ tracks the next write offset. The order is BeginEntry, then
 * any number of WriteData calls, then EndEntry or AbandonEntry; Finish comes last. BeginEntry
 * writes a placeholder local header and appends a copy of the entry to entries_. EndEntry and
 * AbandonEntry act on entries_.back(). Finish builds the central directory from entries_ and then
 * cuts the file at the final position.
 */
#include "archive/portable/archive_writer.h"

#include "archive/portable/name_decoding.h"
#include "archive/portable/zip_records.h"

namespace corvane::zip {

namespace {
constexpr uint16_t kVersionMadeBy = 45;  // MS-DOS attributes, format version 4.5
constexpr uint16_t kVersionDefault = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint32_t kDosFolder = 0x10;
constexpr uint32_t kDosArchive = 0x20;

// Bit 11 marks the name as UTF-8, and it is set only when the name has a non-ASCII byte.
uint16_t Flags(const NewEntry& entry) { return IsAscii(entry.utf8Name) ? 0 : kFlagUtf8; }

bool IsFolder(const NewEntry& entry) {
  return !entry.utf8Name.empty() && entry.utf8Name.back() == '/';
}

void PutTimestamp(std::string* extra, const NewEntry& entry) {
  // Only times from 0 to 0x7FFFFFFF are written, so a reader that takes the field as a signed
  // 32-bit value gets the same time back. The field is 4 header bytes plus a 5-byte body: one flag
  // byte and the time.
  if (!entry.hasUnixTime || entry.unixTime < 0 || entry.unixTime > 0x7FFFFFFF) return;
  Put16(extra, kExtraTimestamp);
  Put16(extra, 5);
  extra->push_back(1);  // the modification time follows
  Put32(extra, static_cast<uint32_t>(entry.unixTime));
}

// Any value at or above the 32-bit marker is written as the marker, which tells readers that the
// ZIP64 field holds the real value.
uint32_t Clamp32(uint64_t value) { return value >= kMax32 ? kMax32 : static_cast<uint32_t>(value); }
}  // namespace

bool NeedsZip64Local(uint64_t expectedSize) {
  // This adds deflate growth plus 64 KiB of headroom to the estimate. For example, 4,280,000,000 +
  // 16,718,750 + 65,536 = 4,296,784,286, which reaches the marker, so the local header gets a
  // ZIP64 field.
  return expectedSize + expectedSize / 256 + 65536 >= kMax32;
}

std::string ArchiveWriter::LocalHeader(const NewEntry& entry) const {
  std::string extra;
  // The local field always holds size and then compressed size, which is the order that readers of
  // local headers take them in.
  if (entry.zip64Local) {
    Put16(&extra, kExtraZip64);
    Put16(&extra, 16);
    Put64(&extra, entry.size);
    Put64(&extra, entry.compressedSize);
  }
  PutTimestamp(&extra, entry);
  std::string h;
  Put32(&h, kLocalHeaderSignature);
  Put16(&h, entry.zip64Local ? kVersionZip64 : kVersionDefault);
  Put16(&h, Flags(entry));
  Put16(&h, entry.method);
  Put16(&h, entry.dosTime);
  Put16(&h, entry.dosDate);
  Put32(&h, entry.crc);
  Put32(&h, entry.zip64Local ? kMax32 : static_cast<uint32_t>(entry.compressedSize));
  Put32(&h, entry.zip64Local ? kMax32 : static_cast<uint32_t>(entry.size));
  Put16(&h, static_cast<uint16_t>(entry.utf8Name.size()));
  Put16(&h, static_cast<uint16_t>(extra.size()));
  return h + entry.utf8Name + extra;
}

std::string ArchiveWriter::CentralHeader(const NewEntry& entry) const {
  std::string zip64;
  // Only the overflowing values go into this field, in the order size, compressed size, offset,
  // because readers take one 8-byte value for each 32-bit field that holds the marker.
  if (entry.size >= kMax32) Put64(&zip64, entry.size);
  if (entry.compressedSize >= kMax32) Put64(&zip64, entry.compressedSize);
  if (entry.localHeaderOffset >= kMax32) Put64(&zip64, entry.localHeaderOffset);
  std::string extra;
  if (!zip64.empty()) {
    Put16(&extra, kExtraZip64);
    Put16(&extra, static_cast<uint16_t>(zip64.size()));
    extra += zip64;
  }
  PutTimestamp(&extra, entry);
  const bool needs64 = !zip64.empty() || entry.zip64Local;
  std::string h;
  Put32(&h, kCentralHeaderSignature);
  Put16(&h, kVersionMadeBy);
  Put16(&h, needs64 ? kVersionZip64 : kVersionDefault);
  Put16(&h, Flags(entry));
  Put16(&h, entry.method);
  Put16(&h, entry.dosTime);
  Put16(&h, entry.dosDate);
  Put32(&h, entry.crc);
  Put32(&h, Clamp32(entry.compressedSize));
  Put32(&h, Clamp32(entry.size));
  Put16(&h, static_cast<uint16_t>(entry.utf8Name.size()));
  Put16(&h, static_cast<uint16_t>(extra.size()));
  Put16(&h, 0);  // comment
  Put16(&h, 0);  // disk
  Put16(&h, 0);  // internal attributes
  Put32(&h, IsFolder(entry) ? kDosFolder : kDosArchive);
  Put32(&h, Clamp32(entry.localHeaderOffset));
  return h + entry.utf8Name + extra;
}

bool ArchiveWriter::BeginEntry(NewEntry* entry) {
  entry->localHeaderOffset = position_;
  // This is decided once, from the estimate, so the local header keeps the same length: EndEntry
  // rewrites it in place over exactly these bytes.
  entry->zip64Local = NeedsZip64Local(entry->expectedSize);
  entry->crc = 0;
  entry->size = entry->compressedSize = 0;
  const std::string header = LocalHeader(*entry);
  if (!file_.WriteAt(position_, header.data(), header.size())) return false;
  position_ += header.size();
  // EndEntry takes the compressed size as position_ minus this value.
  dataStart_ = position_;
  entries_.push_back(*entry);
  return true;
}

bool ArchiveWriter::WriteData(const void* data, size_t count) {
  if (!file_.WriteAt(position_, data, count)) return false;
  position_ += count;
  return true;
}

ArchiveWriter::EndResult ArchiveWriter::EndEntry(uint32_t crc, uint64_t size) {
  NewEntry& entry = entries_.back();
  entry.crc = crc;
  entry.size = size;
  entry.compressedSize = position_ - dataStart_;
  // The header has no room for sizes this large, so it is not rewritten and the entry stays in
  // entries_.
  if (!entry.zip64Local && (entry.size >= kMax32 || entry.compressedSize >= kMax32)) {
    return EndResult::kGrewPast4GiB;
  }
  const std::string header = LocalHeader(entry);
  if (!file_.WriteAt(entry.localHeaderOffset, header.data(), header.size())) {
    return EndResult::kWriteFailed;
  }
  return EndResult::kOk;
}

void ArchiveWriter::AbandonEntry() {
  // Rewinding position_ lets the next write cover the dropped bytes.
  position_ = entries_.back().localHeaderOffset;
  entries_.pop_back();
}

bool ArchiveWriter::Finish() {
  const uint64_t directoryOffset = position_;
  std::string directory;
  for (const NewEntry& entry : entries_) {
    directory += CentralHeader(entry);
    // The directory is flushed about every MiB, so the string never holds the whole directory at
    // once.
    if (directory.size() >= (1u << 20)) {
      if (!WriteData(directory.data(), directory.size())) return false;
      directory.clear();
    }
  }
  if (!WriteData(directory.data(), directory.size())) return false;
  const uint64_t directorySize = position_ - directoryOffset;
  const uint64_t count = entries_.size();
  std::string end;
  // The ZIP64 end record starts at recordOffset and the locator that follows points to it. Its
  // size field excludes the 12 bytes of signature and size.
  if (count >= kMax16 || directoryOffset >= kMax32 || directorySize >= kMax32) {
    const uint64_t recordOffset = position_;
    Put32(&end, kZip64EndSignature);
    Put64(&end, kZip64EndSize - 12);
    Put16(&end, kVersionMadeBy);
    Put16(&end, kVersionZip64);
    Put32(&end, 0);
    Put32(&end, 0);
    Put64(&end, count);
    Put64(&end, count);
    Put64(&end, directorySize);
    Put64(&end, directoryOffset);
    Put32(&end, kZip64LocatorSignature);
    Put32(&end, 0);
    Put64(&end, recordOffset);
    Put32(&end, 1);
  }
  Put32(&end, kEndSignature);
  Put16(&end, 0);
  Put16(&end, 0);
  Put16(&end, count >= kMax16 ? kMax16 : static_cast<uint16_t>(count));
  Put16(&end, count >= kMax16 ? kMax16 : static_cast<uint16_t>(count));
  Put32(&end, Clamp32(directorySize));
  Put32(&end, Clamp32(directoryOffset));
  Put16(&end, 0);  // comment
  // SetSize cuts off any bytes left past the end by an abandoned final entry.
  return WriteData(end.data(), end.size()) && file_.SetSize(position_);
}

}  // namespace corvane::zip

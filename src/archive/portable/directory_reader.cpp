#include "archive/portable/directory_reader.h"

#include <algorithm>

#include "archive/portable/name_decoding.h"

namespace corvane::zip {

namespace {
constexpr uint64_t kMaxCommentSize = 0xFFFF;

bool Fail(std::string* why, const char* text) {
  *why = text;
  return false;
}

struct EndRecord {
  uint64_t position = 0;  // of the end record (or of the ZIP64 end record)
  uint64_t entryCount = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
  std::string comment;
};

// The last end-of-directory signature whose comment ends at or before the
// end of the file.
bool FindEnd(RandomAccess& file, EndRecord* end, std::string* why) {
  const uint64_t size = file.Size();
  if (size < kEndSize) return Fail(why, "The file is not a zip archive.");
  const uint64_t span = std::min<uint64_t>(size, kEndSize + kMaxCommentSize);
  std::string tail(static_cast<size_t>(span), '\0');
  if (!file.ReadAt(size - span, tail.data(), tail.size())) {
    return Fail(why, "The archive could not be read.");
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(tail.data());
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (Get32(bytes + i) != kEndSignature) continue;
    const uint16_t commentSize = Get16(bytes + i + 20);
    if (i + kEndSize + commentSize > tail.size()) continue;
    const uint16_t disk = Get16(bytes + i + 4);
    const uint16_t directoryDisk = Get16(bytes + i + 6);
    if ((disk != 0 && disk != kMax16) || (directoryDisk != 0 && directoryDisk != kMax16)) {
      return Fail(why, "Archives split over several disks are not supported.");
    }
    end->position = size - span + i;
    end->entryCount = Get16(bytes + i + 10);
    end->directorySize = Get32(bytes + i + 12);
    end->directoryOffset = Get32(bytes + i + 16);
    end->comment.assign(tail, i + kEndSize, commentSize);
    return true;
  }
  return Fail(why, "The file is not a zip archive (no end of central directory record).");
}

// Replaces the end record's fields with the ZIP64 end record's when a
// locator stands just before the end record.
bool ApplyZip64End(RandomAccess& file, EndRecord* end, std::string* why) {
  if (end->position < kZip64LocatorSize) return true;
  uint8_t locator[kZip64LocatorSize];
  if (!file.ReadAt(end->position - kZip64LocatorSize, locator, sizeof locator)) {
    return Fail(why, "The archive could not be read.");
  }
  if (Get32(locator) != kZip64LocatorSignature) return true;
  const uint64_t recordOffset = Get64(locator + 8);
  if (Get32(locator + 16) > 1) {
    return Fail(why, "Archives split over several disks are not supported.");
  }
  uint8_t record[kZip64EndSize];
  if (recordOffset > end->position - kZip64LocatorSize - kZip64EndSize ||
      !file.ReadAt(recordOffset, record, sizeof record) || Get32(record) != kZip64EndSignature) {
    return Fail(why, "The central directory is damaged: the ZIP64 end record is missing.");
  }
  if (Get32(record + 16) != 0 || Get32(record + 20) != 0) {
    return Fail(why, "Archives split over several disks are not supported.");
  }
  end->entryCount = Get64(record + 32);
  end->directorySize = Get64(record + 40);
  end->directoryOffset = Get64(record + 48);
  end->position = recordOffset;
  return true;
}

// The ZIP64 extra field replaces the 32-bit fields that hold 0xFFFFFFFF, in
// the order size, compressed size, local header offset.
bool ApplyZip64Extra(const uint8_t* data, size_t length, Entry* entry) {
  size_t at = 0;
  auto take = [&](uint64_t* field) {
    if (*field != kMax32) return true;
    if (at + 8 > length) return false;
    *field = Get64(data + at);
    at += 8;
    return true;
  };
  return take(&entry->size) && take(&entry->compressedSize) && take(&entry->localHeaderOffset);
}

bool ApplyExtras(const uint8_t* extra, size_t length, Entry* entry) {
  size_t at = 0;
  while (at + 4 <= length) {
    const uint16_t id = Get16(extra + at);
    const uint16_t size = Get16(extra + at + 2);
    at += 4;
    if (at + size > length) break;  // a cut-off last field is ignored, as other readers do
    const uint8_t* data = extra + at;
    if (id == kExtraZip64 && !ApplyZip64Extra(data, size, entry)) return false;
    if (id == kExtraTimestamp && size >= 5 && (data[0] & 1)) {
      entry->hasUnixTime = true;
      entry->unixTime = static_cast<int32_t>(Get32(data + 1));
    }
    at += size;
  }
  return true;
}

bool ParseEntries(const std::string& directory, uint64_t count, std::vector<Entry>* entries,
                  std::string* why) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(directory.data());
  const size_t size = directory.size();
  size_t at = 0;
  entries->reserve(static_cast<size_t>(count));
  for (uint64_t n = 0; n < count; ++n) {
    if (at + kCentralHeaderSize > size || Get32(bytes + at) != kCentralHeaderSignature) {
      return Fail(why, "The central directory is damaged: an entry's record is missing.");
    }
    const uint8_t* h = bytes + at;
    const size_t nameSize = Get16(h + 28), extraSize = Get16(h + 30), commentSize = Get16(h + 32);
    if (at + kCentralHeaderSize + nameSize + extraSize + commentSize > size) {
      return Fail(why, "The central directory is damaged: an entry's record is cut short.");
    }
    Entry entry;
    entry.versionMadeBy = Get16(h + 4);
    entry.flags = Get16(h + 8);
    entry.method = Get16(h + 10);
    entry.dosTime = Get16(h + 12);
    entry.dosDate = Get16(h + 14);
    entry.crc = Get32(h + 16);
    entry.compressedSize = Get32(h + 20);
    entry.size = Get32(h + 24);
    entry.externalAttributes = Get32(h + 38);
    entry.localHeaderOffset = Get32(h + 42);
    const uint16_t startDisk = Get16(h + 34);
    if (startDisk != 0 && startDisk != kMax16) {
      return Fail(why, "Archives split over several disks are not supported.");
    }
    entry.rawName.assign(directory, at + kCentralHeaderSize, nameSize);
    entry.name = DecodeEntryName(entry.rawName, (entry.flags & kFlagUtf8) != 0,
                                 static_cast<uint8_t>(entry.versionMadeBy >> 8));
    if (!ApplyExtras(h + kCentralHeaderSize + nameSize, extraSize, &entry)) {
      return Fail(why, "The central directory is damaged: a ZIP64 field is missing.");
    }
    entries->push_back(std::move(entry));
    at += kCentralHeaderSize + nameSize + extraSize + commentSize;
  }
  return true;
}
}  // namespace

bool ReadDirectory(RandomAccess& file, Directory* directory, std::string* why) {
  EndRecord end;
  if (!FindEnd(file, &end, why) || !ApplyZip64End(file, &end, why)) return false;
  if (end.directorySize > end.position || end.directoryOffset > end.position - end.directorySize) {
    return Fail(why, "The central directory is damaged: it lies outside the file.");
  }
  // Data before the archive (a self-extracting stub) moves every offset.
  const uint64_t shift = end.position - end.directorySize - end.directoryOffset;
  if (end.directorySize > kMaxDirectorySize) {
    return Fail(why, "The central directory is larger than the supported 256 MB.");
  }
  if (end.entryCount > end.directorySize / kCentralHeaderSize) {
    return Fail(why, "The central directory is damaged: it is too short for its entry count.");
  }
  std::string bytes(static_cast<size_t>(end.directorySize), '\0');
  const uint64_t start = end.directoryOffset + shift;
  if (!bytes.empty() && !file.ReadAt(start, bytes.data(), bytes.size())) {
    return Fail(why, "The archive could not be read.");
  }
  directory->entries.clear();
  if (!ParseEntries(bytes, end.entryCount, &directory->entries, why)) return false;
  for (Entry& entry : directory->entries) {
    if (entry.localHeaderOffset > start - shift) {
      return Fail(why, "The central directory is damaged: an entry starts after it.");
    }
    entry.localHeaderOffset += shift;
  }
  directory->directoryOffset = start;
  directory->comment = std::move(end.comment);
  return true;
}

bool LocateData(RandomAccess& file, const Entry& entry, uint64_t directoryOffset,
                uint64_t* dataOffset, std::string* why) {
  uint8_t header[kLocalHeaderSize];
  if (entry.localHeaderOffset > directoryOffset ||
      directoryOffset - entry.localHeaderOffset < kLocalHeaderSize ||
      !file.ReadAt(entry.localHeaderOffset, header, sizeof header) ||
      Get32(header) != kLocalHeaderSignature) {
    return Fail(why, "The entry's local header is missing.");
  }
  const uint64_t start =
      entry.localHeaderOffset + kLocalHeaderSize + Get16(header + 26) + Get16(header + 28);
  if (start > directoryOffset || entry.compressedSize > directoryOffset - start) {
    return Fail(why, "The entry's data runs past the end of its space in the archive.");
  }
  *dataOffset = start;
  return true;
}

}  // namespace corvane::zip

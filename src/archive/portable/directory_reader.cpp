#include "archive/portable/directory_reader.h"

#include <algorithm>
#include <cstring>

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

// The ZIP64 end record that the locator at locatorPosition points to. Bytes
// before the archive (a self-extracting stub) move it: the record ends just
// before its locator, so it is looked for there when it is not where the
// locator says. false when neither place holds one.
bool FindZip64End(RandomAccess& file, uint64_t locatorPosition, uint64_t recordOffset,
                  uint8_t (&record)[kZip64EndSize], uint64_t* position) {
  const auto holdsRecord = [&](uint64_t at) {
    return at <= locatorPosition - kZip64EndSize && file.ReadAt(at, record, sizeof record) &&
           Get32(record) == kZip64EndSignature;
  };
  if (holdsRecord(recordOffset)) {
    *position = recordOffset;
    return true;
  }
  // Without an extensible data field the record is 56 bytes long.
  if (!holdsRecord(locatorPosition - kZip64EndSize)) return false;
  *position = locatorPosition - kZip64EndSize;
  return true;
}

// Replaces the end record's fields with the ZIP64 end record's when a
// locator stands just before the end record.
bool ApplyZip64End(RandomAccess& file, EndRecord* end, std::string* why) {
  if (end->position < kZip64LocatorSize + kZip64EndSize) return true;
  const uint64_t locatorPosition = end->position - kZip64LocatorSize;
  uint8_t locator[kZip64LocatorSize];
  if (!file.ReadAt(locatorPosition, locator, sizeof locator)) {
    return Fail(why, "The archive could not be read.");
  }
  if (Get32(locator) != kZip64LocatorSignature) return true;
  if (Get32(locator + 16) > 1) {
    return Fail(why, "Archives split over several disks are not supported.");
  }
  uint8_t record[kZip64EndSize];
  uint64_t position = 0;
  if (!FindZip64End(file, locatorPosition, Get64(locator + 8), record, &position)) {
    return Fail(why, "The central directory is damaged: the ZIP64 end record is missing.");
  }
  if (Get32(record + 16) != 0 || Get32(record + 20) != 0) {
    return Fail(why, "Archives split over several disks are not supported.");
  }
  end->entryCount = Get64(record + 32);
  end->directorySize = Get64(record + 40);
  end->directoryOffset = Get64(record + 48);
  // Where the record really is: the directory ends there, so the difference
  // to where the archive says it starts is the length of what precedes it.
  end->position = position;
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

// Reads the archive through a window of kWindowSize bytes: the local headers
// of small entries lie close together, and one read of the system brings
// many of them.
class WindowedReader {
 public:
  explicit WindowedReader(RandomAccess& file) : file_(file) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count) {
    if (count > kWindowSize) return file_.ReadAt(offset, buffer, count);
    if (offset < start_ || offset - start_ > window_.size() ||
        count > window_.size() - (offset - start_)) {
      if (offset > file_.Size() || count > file_.Size() - offset) return false;
      const uint64_t left = file_.Size() - offset;
      window_.resize(static_cast<size_t>(std::min<uint64_t>(left, kWindowSize)));
      start_ = offset;
      if (!file_.ReadAt(offset, window_.data(), window_.size())) {
        window_.clear();
        return false;
      }
    }
    std::memcpy(buffer, window_.data() + (offset - start_), count);
    return true;
  }

 private:
  static constexpr size_t kWindowSize = 64 * 1024;
  RandomAccess& file_;
  uint64_t start_ = 0;
  std::string window_;
};

// The space that an entry takes before the central directory: from its
// local header to the end of its data descriptor.
struct Span {
  uint64_t start = 0, end = 0;
  size_t entry = 0;
};

bool FailEntries(Directory* directory, size_t first, size_t second, std::string* why,
                 const char* text) {
  directory->faultEntry = std::min(first, second);
  directory->otherFaultEntry = first == second ? kNoEntry : std::max(first, second);
  return Fail(why, text);
}

// The sizes that a ZIP64 field of a local header holds (size first, then
// compressed size); false when it has none.
bool LocalZip64Sizes(const std::string& extra, uint64_t* size, uint64_t* compressedSize) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(extra.data());
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint16_t id = Get16(bytes + at), length = Get16(bytes + at + 2);
    at += 4;
    if (at + length > extra.size()) return false;
    if (id == kExtraZip64 && length >= 16) {
      *size = Get64(bytes + at);
      *compressedSize = Get64(bytes + at + 8);
      return true;
    }
    at += length;
  }
  return false;
}

// Whether the local header's fields agree with the central record: the name
// and the method always, the CRC-32 and the sizes where the local header
// carries them (not when they follow the data in a descriptor).
bool LocalHeaderAgrees(const uint8_t* header, const std::string& name, const std::string& extra,
                       const Entry& entry) {
  if (name != entry.rawName || Get16(header + 8) != entry.method) return false;
  if (Get16(header + 6) & kFlagDataDescriptor) return true;
  if (Get32(header + 14) != entry.crc) return false;
  uint64_t compressedSize = Get32(header + 18), size = Get32(header + 22);
  if ((compressedSize == kMax32 || size == kMax32) &&
      !LocalZip64Sizes(extra, &size, &compressedSize)) {
    return true;  // the sizes are only in the central record
  }
  return compressedSize == entry.compressedSize && size == entry.size;
}

// The span of one entry, checked against the directory's start, and
// whether its local header agrees with its central record.
bool MeasureEntry(WindowedReader& reader, Directory* directory, size_t index, Span* span,
                  bool* agrees, std::string* why) {
  const Entry& entry = directory->entries[index];
  const uint64_t limit = directory->directoryOffset;
  uint8_t header[kLocalHeaderSize];
  if (entry.localHeaderOffset > limit || limit - entry.localHeaderOffset < kLocalHeaderSize ||
      !reader.ReadAt(entry.localHeaderOffset, header, sizeof header) ||
      Get32(header) != kLocalHeaderSignature) {
    return FailEntries(directory, index, index, why,
                       "The central directory is damaged: the local header of the entry %1 is "
                       "missing.");
  }
  const uint64_t nameAt = entry.localHeaderOffset + kLocalHeaderSize;
  const size_t nameSize = Get16(header + 26), extraSize = Get16(header + 28);
  std::string name(nameSize, '\0'), extra(extraSize, '\0');
  const uint64_t dataStart = nameAt + nameSize + extraSize;
  if (dataStart > limit || entry.compressedSize > limit - dataStart ||
      !reader.ReadAt(nameAt, name.data(), nameSize) ||
      !reader.ReadAt(nameAt + nameSize, extra.data(), extraSize)) {
    return FailEntries(directory, index, index, why,
                       "The entry %1 runs into the central directory (a possible zip bomb).");
  }
  *agrees = LocalHeaderAgrees(header, name, extra, entry);
  uint64_t end = dataStart + entry.compressedSize;
  // A data descriptor: 12 bytes, 16 with its signature (its ZIP64 form is
  // longer, but no other entry may start inside these either way).
  if ((Get16(header + 6) | entry.flags) & kFlagDataDescriptor) {
    uint8_t signature[4];
    const bool hasSignature = limit - end >= 4 && reader.ReadAt(end, signature, sizeof signature) &&
                              Get32(signature) == kDataDescriptorSignature;
    end += std::min<uint64_t>(limit - end, hasSignature ? 16 : 12);
  }
  *span = {entry.localHeaderOffset, end, index};
  return true;
}

// Every entry's span measured in archive order: no two may overlap (the
// reason given first: it names both entries), and each local header must
// agree with its central record.
bool CheckLayout(RandomAccess& file, Directory* directory, std::string* why) {
  WindowedReader reader(file);
  const std::vector<Entry>& entries = directory->entries;
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // In the order of the archive, so that the window moves forward.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].localHeaderOffset != entries[b].localHeaderOffset
               ? entries[a].localHeaderOffset < entries[b].localHeaderOffset
               : a < b;
  });
  std::vector<Span> spans(entries.size());
  std::vector<char> agrees(entries.size(), 1);
  for (size_t i = 0; i < order.size(); ++i) {
    bool agreeing = true;
    if (!MeasureEntry(reader, directory, order[i], &spans[i], &agreeing, why)) return false;
    agrees[order[i]] = agreeing;
    if (i > 0 && spans[i].start < spans[i - 1].end) {
      return FailEntries(directory, spans[i - 1].entry, spans[i].entry, why,
                         "The entries %1 and %2 overlap (a possible zip bomb).");
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (agrees[i]) continue;
    return FailEntries(directory, i, i, why,
                       "The local header of the entry %1 does not agree with its central "
                       "directory record (name, method, CRC-32 or sizes).");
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
  directory->faultEntry = directory->otherFaultEntry = kNoEntry;
  if (!ParseEntries(bytes, end.entryCount, &directory->entries, why)) return false;
  for (Entry& entry : directory->entries) {
    if (entry.localHeaderOffset > start - shift) {
      return Fail(why, "The central directory is damaged: an entry starts after it.");
    }
    entry.localHeaderOffset += shift;
  }
  directory->directoryOffset = start;
  directory->comment = std::move(end.comment);
  return CheckLayout(file, directory, why);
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

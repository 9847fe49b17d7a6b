// Reads an archive's central directory: finds the end record (and the ZIP64
// end record where the archive has one), checks that the directory lies
// inside the file, parses every entry, and checks the entries' layout: each
// local header agrees with its central record, and no two entries' spaces
// (local header, name, extra field, data, descriptor) overlap each other or
// the central directory, which is how a small archive of many records
// pointing at one entry would expand beyond every limit. Any inconsistency
// is a damaged directory, described in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/portable/zip_records.h"

namespace corvane::zip {

// Random access to the archive's bytes.
class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly count bytes at offset; false when it cannot.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
};

constexpr size_t kNoEntry = static_cast<size_t>(-1);

struct Directory {
  std::vector<Entry> entries;
  uint64_t directoryOffset = 0;  // where the central directory starts
  std::string comment;           // the archive comment's bytes
  // When the reading fails over entries: their positions in entries, to be
  // named where the reason says %1 and %2 (the second kNoEntry when the
  // reason names one entry).
  size_t faultEntry = kNoEntry, otherFaultEntry = kNoEntry;
};

// The largest central directory read into memory (about 2.5 million entries).
constexpr uint64_t kMaxDirectorySize = 256ull << 20;

// Fills directory; on failure returns false and sets why to an English
// sentence (without the archive's name); a reason about entries holds %1
// (and %2) where the entries' names go (Directory's faultEntry).
bool ReadDirectory(RandomAccess& file, Directory* directory, std::string* why);

// The offset of an entry's data: after its local header, whose name and
// extra lengths may differ from the central record's. False (with why) when
// the local header is missing or the data would run past the directory.
bool LocateData(RandomAccess& file, const Entry& entry, uint64_t directoryOffset,
                uint64_t* dataOffset, std::string* why);

}  // namespace corvane::zip

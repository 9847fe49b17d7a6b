// Writes an archive front to back: for each entry a local header, then its
// data, then the sizes and CRC-32 written back into the local header (the
// output can seek, so no data descriptor is needed); at the end the central
// directory. ZIP64 records are written only for what needs them: an entry
// of 4 GiB or more (or one that may grow to that), an entry that starts
// past 4 GiB, a directory past 4 GiB, or more than 65,535 entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::zip {

// The archive file: writes at an offset (past the end or over bytes already
// written), and cuts the file to its final size.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool WriteAt(uint64_t offset, const void* data, size_t count) = 0;
  virtual bool SetSize(uint64_t size) = 0;
};

struct NewEntry {
  std::string utf8Name;  // with '/' separators; folders end with '/'
  uint16_t method = 0;   // kMethodStored or kMethodDeflate
  uint16_t dosDate = 0, dosTime = 0;
  bool hasUnixTime = false;
  int64_t unixTime = 0;
  // Known before the data is written for in-memory entries; an upper
  // estimate for streamed ones (it decides whether the local header gets a
  // ZIP64 field).
  uint64_t expectedSize = 0;
  // Filled by the writer.
  uint32_t crc = 0;
  uint64_t compressedSize = 0, size = 0, localHeaderOffset = 0;
  bool zip64Local = false;
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(OutputFile& file) : file_(file) {}

  // Writes the entry's local header.
  bool BeginEntry(NewEntry* entry);
  // Appends compressed data of the current entry.
  bool WriteData(const void* data, size_t count);
  // Writes the sizes and CRC-32 back into the local header.
  enum class EndResult {
    kOk,
    kGrewPast4GiB,  // without a ZIP64 field in its local header
    kWriteFailed,   // the output's error stays for the caller
  };
  EndResult EndEntry(uint32_t crc, uint64_t size);
  // Drops the current entry (after a failure while writing it): the next
  // entry or the directory overwrites its bytes.
  void AbandonEntry();
  // Writes the central directory and the end records.
  bool Finish();

  const std::vector<NewEntry>& entries() const { return entries_; }
  uint64_t position() const { return position_; }

 private:
  std::string LocalHeader(const NewEntry& entry) const;
  std::string CentralHeader(const NewEntry& entry) const;

  OutputFile& file_;
  std::vector<NewEntry> entries_;
  uint64_t position_ = 0;
  uint64_t dataStart_ = 0;
};

// The expected size past which a streamed entry gets a ZIP64 field in its
// local header: deflate can grow incompressible data a little.
bool NeedsZip64Local(uint64_t expectedSize);

}  // namespace corvane::zip

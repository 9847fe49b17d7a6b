// The archive's files on Windows: the archive read at offsets, an entry's
// data as a stream, the output file, extraction into a temporary file that
// takes its final name only when the entry checked out, folders, times.
// Every name goes to the wide functions.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "archive/portable/archive_writer.h"
#include "archive/portable/directory_reader.h"
#include "archive/portable/entry_decoder.h"
#include "archive/portable/zip_records.h"
#include "frame/names.h"
#include "frame/raii.h"
#include "frame/tempfile.h"

namespace corvane::zipfiles {

// UTF-16 text as the system's wide strings and back (the same units).
inline std::wstring Wide(const std::u16string& text) { return {text.begin(), text.end()}; }
inline std::u16string Utf16(const wchar_t* text) {
  return text ? std::u16string(text, text + wcslen(text)) : std::u16string();
}
inline std::u16string Utf16(const wchar_t* text, size_t length) {
  return text ? std::u16string(text, text + length) : std::u16string();
}

// An open file read at offsets, from any thread.
class ArchiveFile : public zip::RandomAccess {
 public:
  // False (with the system's error as last error) when it cannot be opened.
  bool Open(const NameText& path);
  void Close() { handle_.reset(); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override;

 private:
  UniqueHandle handle_;
  uint64_t size_ = 0;
  // ReadAt seeks and reads: one thread at a time.
  CriticalSection lock_;
};

// count bytes of the archive from offset, read in order.
class RangeSource : public zip::ByteSource {
 public:
  RangeSource(ArchiveFile& file, uint64_t offset, uint64_t count)
      : file_(file), offset_(offset), left_(count) {}
  bool Read(uint8_t* buffer, size_t count, size_t* got) override;

 private:
  ArchiveFile& file_;
  uint64_t offset_;
  uint64_t left_;
};

// Writes to an open file handle.
class HandleSink : public zip::ByteSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  bool Write(const uint8_t* data, size_t count) override;

 private:
  HANDLE handle_;
};

// Collects the bytes in memory.
class StringSink : public zip::ByteSink {
 public:
  std::string data;
  bool Write(const uint8_t* bytes, size_t count) override {
    data.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
};

// The archive being written.
class OutputHandle : public zip::OutputFile {
 public:
  bool Create(const NameText& path);
  void Close() { handle_.reset(); }
  bool IsOpen() const { return handle_.valid(); }
  bool WriteAt(uint64_t offset, const void* data, size_t count) override;
  bool SetSize(uint64_t size) override;

 private:
  UniqueHandle handle_;
};

// Extraction writes each file under a temporary name first.
using corvane::TemporaryFile;
constexpr const wchar_t* kTemporaryPrefix = L"~zip";

// The folders under one extraction's target that it made or met, each
// checked once and held open until the extraction ends. A folder that is a
// link or a junction (a reparse point) is refused: a file written through
// it would land outside the target. A folder that was checked is held
// without delete sharing, so that it can be neither renamed nor removed and
// no link can take its place while files are written into it.
class FolderCache {
 public:
  enum class Outcome {
    kOk,
    kLink,    // a folder on the way is a reparse point
    kFailed,  // the system's error as last error
  };
  explicit FolderCache(std::wstring target) : target_(std::move(target)) {}
  // Makes or meets target\parts[0]\...\parts[count - 1], each folder on the
  // way checked. kLink gives the path of the link under the target.
  Outcome Ensure(const std::vector<std::u16string>& parts, size_t count, std::u16string* link);

 private:
  // Makes or meets one folder and holds it.
  Outcome Hold(const std::wstring& path);

  std::wstring target_;
  std::unordered_map<std::wstring, UniqueHandle> held_;
};

// Creates every folder of path that does not exist (path itself included).
// False with the system's error as last error.
bool CreateFolders(const std::wstring& path);

using corvane::FullPath;

bool IsFolder(const std::wstring& path);

// An entry's modification time as a UTC file time: the extended timestamp
// where it has one, its DOS time taken as local time otherwise. Local time
// is converted with the zone's rules for that date (daylight saving time
// where it was in force then), as other zip tools do.
FILETIME EntryFileTime(const zip::Entry& entry);

// A UTC file time as local time by the zone's rules for that date.
bool ToLocalTime(const FILETIME& utc, SYSTEMTIME* local);

// A UTC file time as DOS fields (local time) and Unix seconds.
void SetEntryTimes(const FILETIME& utc, uint16_t* dosDate, uint16_t* dosTime, int64_t* unixTime);

}  // namespace corvane::zipfiles

// Files written whole or not at all: a temporary file beside the final name
// that takes that name only when its writer has finished and checked it, and
// is deleted otherwise, so that a failure never leaves a half-written file
// under the final name. Every name goes to the wide functions.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/names.h"
#include "frame/raii.h"

namespace corvane {

// The full form of path (GetFullPathNameW); empty on failure.
std::wstring FullPath(const NameText& path);

// Writes all count bytes at the file pointer; false with the system's error
// as last error.
bool WriteAll(HANDLE file, const uint8_t* data, size_t count);

// A new file beside its final name (same folder, a name of its own that
// starts with prefix), deleted through its handle when it goes out of scope
// unless Commit gave it the final name.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();
  // False with the system's error as last error.
  bool Create(const std::wstring& finalPath, const wchar_t* prefix);
  HANDLE handle() const { return handle_.get(); }
  // Gives the file the final name through the open handle, replacing a file
  // there only when replace is set (otherwise an existing file fails it with
  // ERROR_ALREADY_EXISTS), then closes it. A time, when given, is set first
  // as the file's last write time.
  bool Commit(const FILETIME* modified, bool replace);

 private:
  UniqueHandle handle_;
  std::wstring path_, finalPath_;
};

}  // namespace corvane

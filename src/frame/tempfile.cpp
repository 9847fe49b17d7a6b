/*
 * Writes a file under a temporary name and moves it to its final name only at the end. Create
 * opens a new, uniquely named file in the final path's folder, with no sharing and with DELETE
 * access. The caller writes through handle(), for example with WriteAll, and Commit renames the
 * file through that same handle and closes it. If Commit never succeeds, the destructor marks the
 * still-open file for deletion. If that fails, it closes the file and deletes it by name.
 */
#include "frame/tempfile.h"

#include <cstring>
#include <vector>

namespace corvane {

std::wstring FullPath(const NameText& path) {
  // The first call, made with no buffer, returns the size needed including the terminating null.
  // The second call returns the length without it, so a result at or above length means the buffer
  // was too small and is treated as failure.
  const DWORD length = GetFullPathNameW(path.get(), 0, nullptr, nullptr);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.get(), length, &full[0], nullptr);
  if (written == 0 || written >= length) return {};
  full.resize(written);
  return full;
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t count) {
  while (count > 0) {
    DWORD done = 0;
    // Each WriteFile call takes at most 1 GiB, because its DWORD count cannot hold every size_t
    // value; a 3 GiB write goes out in three calls. A write that reports zero bytes returns false
    // rather than looping forever.
    const DWORD want = static_cast<DWORD>(count > (1u << 30) ? (1u << 30) : count);
    if (!WriteFile(file, data, want, &done, nullptr) || done == 0) return false;
    data += done;
    count -= done;
  }
  return true;
}

TemporaryFile::~TemporaryFile() {
  if (!handle_.valid()) return;
  FILE_DISPOSITION_INFO remove{};
  remove.DeleteFile = TRUE;
  // Delete-on-close needs the DELETE access that Create asked for.
  if (SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &remove, sizeof remove))
    return;
  handle_.reset();
  const NameText name(path_);
  DeleteFileW(name.get());
}

bool TemporaryFile::Create(const std::wstring& finalPath, const wchar_t* prefix) {
  finalPath_ = finalPath;
  const size_t slash = finalPath.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : finalPath.substr(0, slash);
  // A name of its own in the same folder, so that the rename stays on one
  // volume; the process and a counter keep names apart. DELETE access lets
  // the handle rename the file and delete it.
  static volatile LONG counter = 0;
  // Only a name collision moves on to the next counter value, for up to 100 tries. Any other
  // failure returns at once, with the system's error still set as last error.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = folder + L"\\" + prefix + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(InterlockedIncrement(&counter)) + L".tmp";
    const NameText name(path);
    handle_.reset(CreateFileW(name.get(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle_.valid()) {
      path_ = path;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool TemporaryFile::Commit(const FILETIME* modified, bool replace) {
  // The time is set before the rename, so if setting it fails the file keeps its temporary name
  // and the destructor removes it.
  if (modified && !SetFileTime(handle_.get(), nullptr, nullptr, modified)) return false;
  // FileNameLength counts bytes, and the name is not null-terminated. The zeroed vector leaves
  // RootDirectory null, so finalPath_ is taken as the whole target name.
  const size_t bytes = finalPath_.size() * sizeof(wchar_t);
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(rename->FileName, finalPath_.c_str(), bytes);
  if (!SetFileInformationByHandle(handle_.get(), FileRenameInfo, rename,
                                  static_cast<DWORD>(buffer.size()))) {
    return false;
  }
  // The handle closes only after a successful rename. If the rename fails, the handle stays open
  // and the destructor still deletes the temporary file.
  handle_.reset();
  return true;
}

}  // namespace corvane

/*
 * Handles the Windows file work for archives. ArchiveFile opens an archive for reading and
 * serialises reads at offsets. RangeSource streams a bounded window of it. HandleSink and
 * OutputHandle write output. FolderCache creates or meets each folder on an extraction path,
 * refuses reparse points and keeps checked folders open. The time helpers convert between an
 * entry's DOS or Unix time and UTC file times.
 */
#include "archive/zipfiles.h"

#include <string>
#include <vector>

#include "archive/portable/dos_time.h"

namespace corvane::zipfiles {

namespace {
// 100-nanosecond steps between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpoch = 116444736000000000LL;
// FILETIME counts 100-nanosecond units, so Unix seconds s become kUnixEpoch + s * kTicksPerSecond.
constexpr int64_t kTicksPerSecond = 10000000LL;

// Moves the file pointer to offset.
bool Seek(HANDLE file, uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

// Splits the 64-bit count into halves; for example, 0x100000002 gives high 1 and low 2. Ticks
// reverses this.
FILETIME FromTicks(int64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return time;
}

int64_t Ticks(const FILETIME& time) {
  return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 |
                              time.dwLowDateTime);
}
}  // namespace

bool ArchiveFile::Open(const NameText& path) {
  // Write sharing lets the archive be opened while another program has it open for writing. The
  // size is read once here and Size reports it afterwards.
  handle_.reset(CreateFileW(path.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle_.valid()) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_.get(), &size)) return false;
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool ArchiveFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
  // A seek and a plain read: a read given its position in an OVERLAPPED
  // also posts a completion, a request of its own to the system each time.
  Lock guard(lock_);
  // The seek and the reads share one file pointer, so both must happen under the lock, or another
  // thread could move the pointer between them.
  if (!Seek(handle_.get(), offset)) return false;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // Reads at most 2^30 bytes at a time so the request fits a DWORD. Short reads loop, and a read
    // of 0 bytes before count is reached means the file ended early and counts as failure.
    const DWORD want = static_cast<DWORD>(count > (1u << 30) ? (1u << 30) : count);
    DWORD got = 0;
    if (!ReadFile(handle_.get(), bytes, want, &got, nullptr) || got == 0) return false;
    bytes += got;
    count -= got;
  }
  return true;
}

bool RangeSource::Read(uint8_t* buffer, size_t count, size_t* got) {
  *got = static_cast<size_t>(count < left_ ? count : left_);
  if (*got == 0) return true;
  if (!file_.ReadAt(offset_, buffer, *got)) return false;
  offset_ += *got;
  left_ -= *got;
  return true;
}

bool HandleSink::Write(const uint8_t* data, size_t count) { return WriteAll(handle_, data, count); }

bool OutputHandle::Create(const NameText& path) {
  // CREATE_ALWAYS truncates an existing file. Other handles may read it but not write it.
  handle_.reset(CreateFileW(path.get(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle_.valid();
}

bool OutputHandle::WriteAt(uint64_t offset, const void* data, size_t count) {
  return Seek(handle_.get(), offset) &&
         WriteAll(handle_.get(), static_cast<const uint8_t*>(data), count);
}

bool OutputHandle::SetSize(uint64_t size) {
  // Moves the pointer to size and ends the file there, which truncates or extends it.
  return Seek(handle_.get(), size) && SetEndOfFile(handle_.get());
}

FolderCache::Outcome FolderCache::Ensure(const std::vector<std::u16string>& parts, size_t count,
                                         std::u16string* link) {
  // path grows one part at a time, and under holds the same parts joined by '/' for messages. For
  // example, with target C:\t, parts a, b and count 2, C:\t\a then C:\t\a\b are checked; a link at
  // b gives "a/b". Folders already in held_ are skipped, so shared prefixes are checked once. A
  // count of 0 returns kOk.
  std::wstring path = target_;
  std::u16string under;
  for (size_t i = 0; i < count; ++i) {
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += Wide(parts[i]);
    under += (i ? u"/" : u"") + parts[i];
    if (held_.count(path)) continue;
    const Outcome outcome = Hold(path);
    if (outcome == Outcome::kLink) *link = under;
    if (outcome != Outcome::kOk) return outcome;
  }
  return Outcome::kOk;
}

FolderCache::Outcome FolderCache::Hold(const std::wstring& path) {
  const NameText name(path);
  // An existing folder is accepted. Any other creation error is left as the last error for the
  // caller.
  if (!CreateDirectoryW(name.get(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return Outcome::kFailed;
  }
  // The folder itself, never what a link in its place points to; listing
  // access takes part in sharing, so the missing delete sharing holds.
  UniqueHandle folder(CreateFileW(
      name.get(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder.valid()) return Outcome::kFailed;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(folder.get(), &information)) return Outcome::kFailed;
  // The attributes by name as well: a system that follows a link on opening
  // still reports the link there.
  const DWORD byName = GetFileAttributesW(name.get());
  // A reparse flag from either the handle or the name counts.
  const DWORD attributes =
      information.dwFileAttributes | (byName == INVALID_FILE_ATTRIBUTES ? 0 : byName);
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Outcome::kLink;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_ALREADY_EXISTS);  // a file where the folder goes
    return Outcome::kFailed;
  }
  // The handle moves into the map and stays open for the cache's lifetime.
  held_.emplace(path, std::move(folder));
  return Outcome::kOk;
}

bool CreateFolders(const std::wstring& path) {
  if (IsFolder(path)) return true;
  const size_t slash = path.find_last_of(L'\\');
  if (slash != std::wstring::npos && slash > 0 && path[slash - 1] != L':') {
    if (!CreateFolders(path.substr(0, slash))) return false;
  }
  const NameText name(path);
  if (CreateDirectoryW(name.get(), nullptr)) return true;
  // A folder made by someone else in the meantime is accepted only if it really is a folder.
  return GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path);
}

bool IsFolder(const std::wstring& path) {
  const NameText name(path);
  const DWORD attributes = GetFileAttributesW(name.get());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FILETIME EntryFileTime(const zip::Entry& entry) {
  // With an extended timestamp, Unix seconds are scaled directly; for example, unixTime 0 gives
  // kUnixEpoch, which is 1970-01-01 UTC.
  if (entry.hasUnixTime) return FromTicks(kUnixEpoch + entry.unixTime * kTicksPerSecond);
  const zip::TimeParts parts = zip::FromDosTime(entry.dosDate, entry.dosTime);
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(parts.year);
  local.wMonth = static_cast<WORD>(parts.month);
  local.wDay = static_cast<WORD>(parts.day);
  local.wHour = static_cast<WORD>(parts.hour);
  local.wMinute = static_cast<WORD>(parts.minute);
  local.wSecond = static_cast<WORD>(parts.second);
  // With the zone's rules for that date: a summer time read in winter
  // keeps its summer offset.
  SYSTEMTIME universal{};
  FILETIME utc{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
      !SystemTimeToFileTime(&universal, &utc)) {
    return FromTicks(kUnixEpoch + 315532800LL * kTicksPerSecond);  // 1980-01-01
  }
  return utc;
}

bool ToLocalTime(const FILETIME& utc, SYSTEMTIME* local) {
  SYSTEMTIME universal{};
  return FileTimeToSystemTime(&utc, &universal) &&
         SystemTimeToTzSpecificLocalTime(nullptr, &universal, local);
}

void SetEntryTimes(const FILETIME& utc, uint16_t* dosDate, uint16_t* dosTime, int64_t* unixTime) {
  *unixTime = (Ticks(utc) - kUnixEpoch) / kTicksPerSecond;
  SYSTEMTIME local{};
  zip::TimeParts parts;
  // If the local conversion fails, parts keeps its default values, and those become the DOS
  // fields.
  if (ToLocalTime(utc, &local)) {
    parts = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
  }
  zip::ToDosTime(parts, dosDate, dosTime);
}

}  // namespace corvane::zipfiles

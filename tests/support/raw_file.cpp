/*
 * Whole-file reads and writes through the Windows file API; each narrow-path overload converts its
 * path and forwards to the wide one.
 */
#include "support/raw_file.h"

#include <windows.h>

#include "frame/raii.h"

namespace corvane::test {

namespace {
// Converts each char to one wchar_t, with no decoding of multibyte sequences.
std::wstring Units(const std::string& path) { return std::wstring(path.begin(), path.end()); }
}  // namespace

std::string ReadRaw(const std::wstring& path, std::string_view missing) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  if (!file) return std::string(missing);
  std::string bytes(GetFileSize(file.get(), nullptr), '\0');
  DWORD read = 0;
  if (!bytes.empty()) {
    ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
  }
  // Trimming to the count ReadFile reported drops the unfilled tail when a read fails or comes up
  // short.
  bytes.resize(read);
  return bytes;
}

std::string ReadRaw(const std::string& path, std::string_view missing) {
  return ReadRaw(Units(path), missing);
}

bool WriteRaw(const std::wstring& path, std::string_view bytes) {
  const UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  DWORD written = 0;
  // A write that succeeds but stores fewer bytes than given also returns false.
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool WriteRaw(const std::string& path, std::string_view bytes) {
  return WriteRaw(Units(path), bytes);
}

}  // namespace corvane::test

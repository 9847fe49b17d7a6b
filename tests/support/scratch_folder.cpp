#include "support/scratch_folder.h"

#include <algorithm>
#include <vector>

namespace corvane::test {

void ScratchFolderTest::SetUp() {
  ComTest::SetUp();
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  static LONG counter = 0;
  dir_ = std::wstring(temp) + L"corvane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(InterlockedIncrement(&counter));
  ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
}

void ScratchFolderTest::WriteRaw(const std::wstring& path, const std::string& bytes) {
  UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file.valid());
  DWORD written = 0;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ASSERT_EQ(written, bytes.size());
}

std::string ScratchFolderTest::ReadRaw(const std::wstring& path, const std::string& missing) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return missing;
  std::string bytes(GetFileSize(file.get(), nullptr), '\0');
  DWORD read = 0;
  if (!bytes.empty())
    ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
  return bytes.substr(0, read);
}

std::wstring ScratchFolderTest::Listing() const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  UniqueSearch search(FindFirstFileW((dir_ + L"\\*").c_str(), &found));
  if (!search.valid()) return L"";
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search.get(), &found));
  std::sort(names.begin(), names.end());
  std::wstring text;
  for (const std::wstring& name : names) text += (text.empty() ? L"" : L" ") + name;
  return text;
}

}  // namespace corvane::test

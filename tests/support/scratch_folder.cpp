/*
 * Creates the fixture's folder in SetUp and lists it; Path and Listing rely on dir_, which only
 * SetUp sets.
 */
#include "support/scratch_folder.h"

#include <algorithm>
#include <vector>

namespace corvane::test {

void ScratchFolderTest::SetUp() {
  ComTest::SetUp();
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  static LONG counter = 0;
  // Process id, tick count and a per-process counter keep apart the folders of parallel processes
  // and of successive tests.
  dir_ = std::wstring(temp) + L"corvane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(InterlockedIncrement(&counter));
  ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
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
  // Sorting makes the listing independent of the order in which FindNextFileW returns names.
  std::sort(names.begin(), names.end());
  std::wstring text;
  for (const std::wstring& name : names) text += (text.empty() ? L"" : L" ") + name;
  return text;
}

}  // namespace corvane::test

/*
 * Deletes a folder tree depth first, each file and each emptied subfolder before the folder
 * itself; no call's failure is checked.
 */
#include "support/file_tree.h"

#include <windows.h>

#include "frame/raii.h"

namespace corvane::test {

void RemoveTree(const std::wstring& path) {
  {
    WIN32_FIND_DATAW data;
    const UniqueSearch search(FindFirstFileW((path + L"\\*").c_str(), &data));
    if (search.valid()) {
      do {
        const std::wstring name = data.cFileName;
        // Recursing into these two entries would revisit the folder or climb out of the tree.
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(child);
        } else {
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(search.get(), &data));
    }
  }  // the search is closed before its folder is removed
  RemoveDirectoryW(path.c_str());
}

}  // namespace corvane::test

// The fixture of the ZipArchive tests: a fresh object and a temporary
// folder of its own for each test, removed with everything in it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/com_support.h"
#include "support/file_tree.h"
#include "support/raw_file.h"

namespace corvane::test {

class ZipArchiveTest : public ComTest {
 protected:
  // The folder name joins the process id and tick count, so test processes running at once get
  // folders of their own.
  void SetUp() override {
    ComTest::SetUp();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"corvane-zip-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount());
    CreateDirectoryW(root_.c_str(), nullptr);
    zip_ = CreateObject(L"Corvane.ZipArchive");
    ASSERT_TRUE(zip_.get());
  }
  void TearDown() override {
    // The object is released before RemoveTree runs, so the folder is removed only after the
    // object is gone.
    zip_ = ComPtr<IDispatch>();
    RemoveTree(root_);
    ComTest::TearDown();
  }
  std::wstring Path(const std::wstring& name) const { return root_ + L"\\" + name; }
  // A failed write fails the test through EXPECT, but the path is still returned to the caller.
  std::wstring Save(const std::wstring& name, const std::string& bytes) const {
    const std::wstring path = Path(name);
    EXPECT_TRUE(WriteRaw(path, bytes));
    return path;
  }
  static std::string Load(const std::wstring& path) { return ReadRaw(path); }
  // Every file name under path, folders included, relative to it.
  static std::vector<std::wstring> Listing(const std::wstring& path,
                                           const std::wstring& under = L"") {
    // The walk is depth first, and each name is prefixed with under: a folder a that holds b.txt
    // gives "a" and then "a\b.txt". Siblings come in FindNextFileW's order.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const UniqueSearch find(FindFirstFileW((path + L"\\*").c_str(), &data));
    // A folder that is missing or cannot be searched gives an empty list.
    if (!find.valid()) return names;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      names.push_back(under + name);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (auto& n : Listing(path + L"\\" + name, under + name + L"\\")) names.push_back(n);
      }
    } while (FindNextFileW(find.get(), &data));
    return names;
  }
  void Open(const std::wstring& path) {
    const CallResult r = Method(zip_.get(), L"Open", {path.c_str()});
    // A failed ASSERT in this void helper returns only from the helper, and the calling test goes
    // on unless it checks HasFatalFailure.
    ASSERT_EQ(S_OK, r.hr) << r.description;
  }
  std::wstring root_;
  ComPtr<IDispatch> zip_;
};

}  // namespace corvane::test

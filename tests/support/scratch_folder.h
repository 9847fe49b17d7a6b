// A COM test with a scratch folder of its own under the temporary folder,
// removed with everything in it when the test ends (raw file reads and
// writes that go around the library: support/raw_file.h).
#pragma once

#include <string>

#include "support/com_support.h"
#include "support/file_tree.h"
#include "support/raw_file.h"

namespace corvane::test {

class ScratchFolderTest : public ComTest {
 protected:
  void SetUp() override;
  void TearDown() override {
    RemoveTree(dir_);
    ComTest::TearDown();
  }
  std::wstring Path(const wchar_t* name) const { return dir_ + L"\\" + name; }

  // The names in the folder, sorted, joined by blanks.
  std::wstring Listing() const;

  std::wstring dir_;
};

}  // namespace corvane::test

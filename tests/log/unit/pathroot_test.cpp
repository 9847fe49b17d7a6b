// The root of a file name and the folders the log makes after it.
#include "log/portable/pathroot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::log {
namespace {

// The folders, in the order they are made, of a name in a code page with or
// without double-byte characters.
std::vector<std::string> Folders(const std::string& path, LeadByteTest isLead = nullptr) {
  std::vector<std::string> made;
  const size_t root = PathRootLength(path.data(), path.size(), isLead);
  for (size_t end = NextFolderEnd(path.data(), path.size(), root, isLead); end < path.size();
       end = NextFolderEnd(path.data(), path.size(), end + 1, isLead)) {
    made.push_back(path.substr(0, end));
  }
  return made;
}

TEST(PathRoot, EveryKindOfRoot) {
  struct Case {
    const char* path;
    const char* root;
  } cases[] = {
      {"h3\\x\\t.log", ""},
      {"t.log", ""},
      {"", ""},
      {"..\\up\\t.log", ""},
      {"C:\\logs\\t.log", "C:\\"},
      {"c:/logs/t.log", "c:/"},
      {"C:logs\\t.log", "C:"},
      {"C:", "C:"},
      {"\\logs\\t.log", "\\"},
      {"/logs/t.log", "/"},
      {"\\\\server\\share\\logs\\t.log", "\\\\server\\share\\"},
      {"//server/share/t.log", "//server/share/"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server", "\\\\server"},
      {"\\\\?\\C:\\logs\\t.log", "\\\\?\\C:\\"},
      {"\\\\?\\UNC\\server\\share\\t.log", "\\\\?\\UNC\\server\\share\\"},
      {"\\\\.\\C:\\t.log", "\\\\.\\C:\\"},
      {"1:\\t.log", ""},
  };
  for (const Case& c : cases) {
    const std::string path = c.path;
    EXPECT_EQ(path.substr(0, PathRootLength(path.data(), path.size(), nullptr)), c.root) << path;
  }
}

TEST(PathRoot, EveryFolderAfterTheRootAndNoneOfIt) {
  using List = std::vector<std::string>;
  EXPECT_EQ(Folders("h3\\x\\t.log"), (List{"h3", "h3\\x"}));
  EXPECT_EQ(Folders("a\\t.log"), (List{"a"}));
  EXPECT_EQ(Folders("t.log"), List{});
  EXPECT_EQ(Folders("C:\\logs\\a\\b\\ex.log"), (List{"C:\\logs", "C:\\logs\\a", "C:\\logs\\a\\b"}));
  EXPECT_EQ(Folders("C:x\\t.log"), (List{"C:x"}));
  EXPECT_EQ(Folders("\\l\\t.log"), (List{"\\l"}));
  EXPECT_EQ(Folders("\\\\srv\\sh\\l/m\\t.log"), (List{"\\\\srv\\sh\\l", "\\\\srv\\sh\\l/m"}));
  EXPECT_EQ(Folders("\\\\?\\UNC\\srv\\sh\\l\\t.log"), (List{"\\\\?\\UNC\\srv\\sh\\l"}));
}

// In a double-byte code page the second byte of a character may be the
// backslash's code; it neither ends a folder nor a server's or share's name.
TEST(PathRoot, SecondBytesOfDoubleByteCharactersAreNoSeparators) {
  const LeadByteTest lead = [](unsigned char c) { return c >= 0x81 && c <= 0x9F; };
  const std::string dir = "\x95\\";  // one character whose second byte is '\'
  using List = std::vector<std::string>;
  EXPECT_EQ(Folders(dir + "\\t.log", lead), (List{dir}));
  EXPECT_EQ(Folders("x" + dir + "y\\t.log", lead), (List{"x" + dir + "y"}));
  const std::string unc = "\\\\s" + dir + "\\h" + dir + "\\";
  EXPECT_EQ(PathRootLength(unc.data(), unc.size(), lead), unc.size());
  EXPECT_EQ(Folders(unc + "d\\t.log", lead), (List{unc + "d"}));
  // A lead byte at the very end reads nothing past the name.
  const std::string cut = "a\\\x95";
  EXPECT_EQ(Folders(cut, lead), (List{"a"}));
}

}  // namespace
}  // namespace corvane::log

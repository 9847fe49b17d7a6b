// Environment blocks for new processes and the joined form scripts read.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "process/portable/environment.h"

namespace corvane {
namespace {

std::u16string Block(const std::u16string& text) {
  return BuildEnvironmentBlock(text.data(), text.size());
}

TEST(EnvironmentBlock, SeparatorsAndEmptyEntries) {
  using namespace std::string_literals;
  struct Case {
    std::u16string text, block;
  } cases[] = {
      {u""s, u"\0\0"s},
      {u"\r\n\n\0"s, u"\0\0"s},
      {u"A=1"s, u"A=1\0\0"s},
      {u"A=1\r\nB=2"s, u"A=1\0B=2\0\0"s},
      {u"A=1\nB=2\n"s, u"A=1\0B=2\0\0"s},
      {u"A=1\0B=2\0\0"s, u"A=1\0B=2\0\0"s},
      {u"A=1\r\n\r\nB=2\r\n"s, u"A=1\0B=2\0\0"s},
      // A CR that is not followed by LF belongs to the value.
      {u"A=x\ry\r\0B=\u00e9"s, u"A=x\ry\r\0B=\u00e9\0\0"s},
      // Entries are kept as given: the drive entries of a system block too.
      {u"=C:=C:\\\r\nb=2\r\na=1"s, u"=C:=C:\\\0b=2\0a=1\0\0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Block(c.text), c.block);
  }
}

TEST(EnvironmentBlock, JoinsWithCrLfAndRoundTrips) {
  using namespace std::string_literals;
  const std::string block = "A=1\0PATH=C:\\x\0=C:=C:\\\0\0GARBAGE\0\0"s;
  const std::string joined = JoinEnvironmentBlock(block.data(), block.size());
  EXPECT_EQ(joined, "A=1\r\nPATH=C:\\x\r\n=C:=C:\\");
  EXPECT_EQ(JoinEnvironmentBlock("\0\0", 2), "");
  // A block without its end is read up to the limit only.
  EXPECT_EQ(JoinEnvironmentBlock("A=1\0B=2", 7), "A=1\r\nB=2");
  // Joined text handed back gives the same entries.
  const std::u16string wide(joined.begin(), joined.end());
  EXPECT_EQ(Block(wide), u"A=1\0PATH=C:\\x\0=C:=C:\\\0\0"s);
}

TEST(EnvironmentBlock, FindsAValueAsTheSystemLooksItUp) {
  using namespace std::string_literals;
  const std::string block = "A=1\0Path=C:\\x\0=C:=C:\\\0EMPTY=\0B=x=y\0A=2\0\0LATE=3\0\0"s;
  auto ignoreCase = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(a[i])) !=
          std::toupper(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  };
  struct Case {
    const char* name;
    bool found;
    std::string_view value;
  } cases[] = {
      {"A", true, "1"},         // the first of two entries
      {"PATH", true, "C:\\x"},  // names compare as the callback says
      {"=C:", true, "C:\\"},    // a drive entry's name begins with '='
      {"EMPTY", true, ""},     {"B", true, "x=y"}, {"LATE", false, ""},  // after the end
      {"", false, ""},         {"=", false, ""},   {"X", false, ""},
  };
  for (const Case& c : cases) {
    std::string_view value;
    EXPECT_EQ(FindEnvironmentValue(block.data(), block.size(), c.name, ignoreCase, &value), c.found)
        << c.name;
    if (c.found) EXPECT_EQ(value, c.value) << c.name;
  }
  // A block without its end is read up to the limit only.
  std::string_view value;
  EXPECT_FALSE(FindEnvironmentValue("A=1\0B=2", 5, "B", ignoreCase, &value));
}

}  // namespace
}  // namespace corvane

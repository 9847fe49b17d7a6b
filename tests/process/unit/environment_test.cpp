// Environment blocks for new processes and the joined form scripts read.
#include <gtest/gtest.h>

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
  const std::u16string block = u"A=1\0PATH=C:\\x\0=C:=C:\\\0\0GARBAGE\0\0"s;
  const std::u16string joined = JoinEnvironmentBlock(block.data(), block.size());
  EXPECT_EQ(joined, u"A=1\r\nPATH=C:\\x\r\n=C:=C:\\");
  EXPECT_EQ(JoinEnvironmentBlock(u"\0\0", 2), u"");
  // A block without its end is read up to the limit only.
  EXPECT_EQ(JoinEnvironmentBlock(u"A=1\0B=2", 7), u"A=1\r\nB=2");
  // Joined text handed back gives the same entries.
  EXPECT_EQ(Block(joined), u"A=1\0PATH=C:\\x\0=C:=C:\\\0\0"s);
}

TEST(EnvironmentBlock, FindsAValueAsTheSystemLooksItUp) {
  using namespace std::string_literals;
  const std::u16string block = u"A=1\0Path=C:\\x\0=C:=C:\\\0EMPTY=\0B=x=y\0A=2\0\0LATE=3\0\0"s;
  auto ignoreCase = [](std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; };
      if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
  };
  struct Case {
    const char16_t* name;
    bool found;
    std::u16string_view value;
  } cases[] = {
      {u"A", true, u"1"},         // the first of two entries
      {u"PATH", true, u"C:\\x"},  // names compare as the callback says
      {u"=C:", true, u"C:\\"},    // a drive entry's name begins with '='
      {u"EMPTY", true, u""},     {u"B", true, u"x=y"}, {u"LATE", false, u""},  // after the end
      {u"", false, u""},         {u"=", false, u""},   {u"X", false, u""},
  };
  for (const Case& c : cases) {
    std::u16string_view value;
    const auto at = &c - cases;
    EXPECT_EQ(FindEnvironmentValue(block.data(), block.size(), c.name, ignoreCase, &value), c.found)
        << "case " << at;
    if (c.found) EXPECT_EQ(value, c.value) << "case " << at;
  }
  // A block without its end is read up to the limit only.
  std::u16string_view value;
  EXPECT_FALSE(FindEnvironmentValue(u"A=1\0B=2", 5, u"B", ignoreCase, &value));
}

}  // namespace
}  // namespace corvane

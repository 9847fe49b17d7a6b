// Member names in any case: found with their ids; names outside ASCII, too
// long or ambiguous are left to the type information.
#include <gtest/gtest.h>

#include <string>

#include "frame/portable/foldednames.h"

namespace corvane {
namespace {

// The id found for name, or -1 when it is not found.
int32_t IdOf(const FoldedNames& names, const std::u16string& name) {
  int32_t id = -1;
  return names.Find(name.c_str(), &id) ? id : -1;
}

TEST(FoldedNames, FindsDeclaredNamesInAnyCase) {
  FoldedNames names;
  names.Add(u"ByteArray", 1);
  names.Add(u"HexString", 2);
  names.Add(u"Find_2", 3);
  const struct {
    std::u16string name;
    int32_t id;
  } cases[] = {
      {u"ByteArray", 1},
      {u"bytearray", 1},
      {u"BYTEARRAY", 1},
      {u"bYtEaRrAy", 1},
      {u"hexstring", 2},
      {u"HEXSTRING", 2},
      {u"find_2", 3},
      {u"FIND_2", 3},
      // Not the same name: other letters, more or fewer of them, and the
      // characters next to the letters in ASCII ('@' and '[' before and
      // after 'A' to 'Z', '`' and '{' around 'a' to 'z').
      {u"ByteArra", -1},
      {u"ByteArrays", -1},
      {u"Find_", -1},
      {u"@ytearray", -1},
      {u"[ytearray", -1},
      {u"`ytearray", -1},
      {u"{ytearray", -1},
      {u"Find"
       u"\u005f"
       u"3",
       -1},
      {u"", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IdOf(names, c.name), c.id) << std::string(c.name.begin(), c.name.end());
  }
}

// Left to the type information: a character outside ASCII in the caller's
// name (the system may fold it to a letter: U+212A KELVIN SIGN, U+0131
// DOTLESS I), names longer than the table keeps, and two declared names
// that fold alike with different ids. The same name declared twice with one
// id (a property's get and put) stays.
TEST(FoldedNames, LeavesWhatItCannotDecideToTheTypeInformation) {
  FoldedNames names;
  const std::u16string longest(FoldedNames::kLongest, u'x');
  names.Add(u"Kind", 1);
  names.Add(u"Digit", 2);
  names.Add(longest, 3);
  names.Add(longest + u"y", 4);
  names.Add(u"Value", 5);
  names.Add(u"value", 6);
  names.Add(u"VALUE", 7);
  names.Add(u"Length", 8);
  names.Add(u"Length", 8);
  names.Add(u"caf\u00e9", 9);
  EXPECT_EQ(IdOf(names, u"\u212Aind"), -1);
  EXPECT_EQ(IdOf(names, u"D\u0131git"), -1);
  EXPECT_EQ(IdOf(names, u"kind"), 1);
  EXPECT_EQ(IdOf(names, longest), 3);
  EXPECT_EQ(IdOf(names, longest + u"y"), -1);
  EXPECT_EQ(IdOf(names, u"value"), -1);
  EXPECT_EQ(IdOf(names, u"Value"), -1);
  EXPECT_EQ(IdOf(names, u"LENGTH"), 8);
  EXPECT_EQ(IdOf(names, u"caf\u00e9"), -1);
  names.Clear();
  EXPECT_EQ(IdOf(names, u"Kind"), -1);
}

}  // namespace
}  // namespace corvane

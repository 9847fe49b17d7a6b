// What a run keeps of an output stream, and where cut UTF-8 text ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/portable/capture.h"

namespace corvane {
namespace {

TEST(CappedOutput, KeepsThePrefixUpToTheLimitAndCountsTheRest) {
  struct Case {
    std::size_t limit;
    std::vector<std::string> pieces;
    std::string kept;
    bool truncated;
  } cases[] = {
      {10, {}, "", false},
      {10, {"abc", "def"}, "abcdef", false},
      {6, {"abc", "def"}, "abcdef", false},  // exactly full is not cut
      {5, {"abc", "def"}, "abcde", true},
      {3, {"abc", "", "d"}, "abc", true},
      {0, {"a"}, "", true},
      {0, {"", ""}, "", false},
      // Pieces after the cut are counted, not kept, even when small.
      {4, {"abcdef", "g", "hi"}, "abcd", true},
  };
  for (const Case& c : cases) {
    CappedOutput out(c.limit);
    std::uint64_t total = 0;
    for (const std::string& piece : c.pieces) {
      out.Append(piece.data(), piece.size());
      total += piece.size();
    }
    EXPECT_EQ(out.bytes(), c.kept) << c.limit << " " << c.kept;
    EXPECT_EQ(out.truncated(), c.truncated) << c.limit << " " << c.kept;
    EXPECT_EQ(out.written(), total) << c.limit << " " << c.kept;
  }
}

TEST(CappedOutput, ManySmallPiecesNeverPassTheLimit) {
  CappedOutput out(1000);
  const std::string piece(7, 'x');
  for (int i = 0; i < 1000; ++i) out.Append(piece.data(), piece.size());
  EXPECT_EQ(out.bytes().size(), 1000u);
  EXPECT_EQ(out.written(), 7000u);
  EXPECT_TRUE(out.truncated());
}

TEST(CappedOutput, TakingTheBytesKeepsTheAccounting) {
  CappedOutput out(4);
  out.Append("abcdef", 6);
  EXPECT_EQ(out.TakeBytes(), "abcd");
  EXPECT_TRUE(out.truncated());
  EXPECT_EQ(out.written(), 6u);
  // The limit still counts what was handed over.
  out.Append("g", 1);
  EXPECT_EQ(out.TakeBytes(), "");
  EXPECT_EQ(out.written(), 7u);
}

TEST(CompleteUtf8, DropsOnlyAnUnfinishedLastSequence) {
  struct Case {
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"caf\xC3\xA9", 5},
      {"caf\xC3", 3},           // two-byte sequence without its second byte
      {"\xE2\x82\xAC", 3},      // euro sign, whole
      {"x\xE2\x82", 1},         // three-byte sequence cut after two
      {"x\xE2", 1},             // cut after one
      {"\xF0\x9F\x98\x80", 4},  // four bytes, whole
      {"ab\xF0\x9F\x98", 2},    // four-byte sequence cut after three
      {"a\x80", 2},             // a stray continuation byte is not a cut
      {"\x80\x80\x80\x80", 4},  // continuation bytes only
      {"a\xC3\xA9\xA9", 4},     // too many continuation bytes: kept as they are
      {"\xFF", 1},              // not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompleteUtf8Length(c.bytes.data(), c.bytes.size()), c.length) << c.bytes;
  }
}

}  // namespace
}  // namespace corvane

// Forward and backward byte-sequence search with 1-based positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "bytes/portable/byte_search.h"

namespace corvane {
namespace {

// Views the string's storage as bytes, embedded NULs included.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Sizes are narrowed to int32_t, matching the search's 1-based int32_t positions.
int32_t Forward(const std::string& hay, const std::string& needle, int32_t start) {
  return FindBytesForward(Bytes(hay), static_cast<int32_t>(hay.size()), Bytes(needle),
                          static_cast<int32_t>(needle.size()), start);
}
int32_t Backward(const std::string& hay, const std::string& needle, int32_t start) {
  return FindBytesBackward(Bytes(hay), static_cast<int32_t>(hay.size()), Bytes(needle),
                           static_cast<int32_t>(needle.size()), start);
}

struct Case {
  const char* hay;
  const char* needle;
  int32_t start;
  int32_t expected;
};

// A start below 1 counts as 1 (0, -3, INT32_MIN). A start past the last place the needle fits
// gives 0: "ABC" in six bytes fits only at 1 through 4. An empty needle is found nowhere.
TEST(ByteSearch, ForwardCases) {
  const Case cases[] = {
      {"ABCABC", "ABC", 1, 1},
      {"ABCABC", "ABC", 2, 4},
      {"ABCABC", "ABC", 4, 4},
      {"ABCABC", "ABC", 5, 0},
      {"ABCABC", "ABC", 0, 1},
      {"ABCABC", "ABC", -3, 1},
      {"ABCABC", "CA", 1, 3},
      {"ABCABC", "C", 6, 6},
      {"ABCABC", "C", 7, 0},
      {"ABCABC", "ABCABC", 1, 1},
      {"ABCABC", "ABCABCA", 1, 0},
      {"ABCABC", "", 1, 0},
      {"", "A", 1, 0},
      {"ABCABC", "abc", 1, 0},
      {"AAAB", "AAB", 1, 2},
      {"ABCABC", "ABC", INT32_MAX, 0},
      {"ABCABC", "B", INT32_MIN, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Forward(c.hay, c.needle, c.start), c.expected)
        << c.hay << " / " << c.needle << " from " << c.start;
  }
}

// The start counts from the end. A match at 0-based offset p is allowed only when p <= size -
// start. For "ABCABC" with start 3, p <= 3 finds offset 3, position 4. With start 4 the search
// falls back to position 1, and with start 7 nothing qualifies.
TEST(ByteSearch, BackwardCases) {
  const Case cases[] = {
      {"ABCABC", "ABC", 1, 4},       {"ABCABC", "ABC", 3, 4}, {"ABCABC", "ABC", 4, 1},
      {"ABCABC", "ABC", 6, 1},       {"ABCABC", "ABC", 7, 0}, {"ABCABC", "ABC", 0, 4},
      {"ABCABC", "ABC", -9, 4},      {"A", "A", 1, 1},        {"ABCABC", "C", 1, 6},
      {"ABCABC", "C", 2, 3},         {"ABCABC", "", 1, 0},    {"", "A", 1, 0},
      {"ABCABC", "ABCABCA", 1, 0},   {"ABAAB", "AB", 1, 4},   {"ABCABC", "ABC", INT32_MAX, 0},
      {"ABCABC", "A", INT32_MIN, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Backward(c.hay, c.needle, c.start), c.expected)
        << c.hay << " / " << c.needle << " from " << c.start;
  }
}

// Direct comparison at every position, as the search is described.
int32_t NaiveForward(const std::string& h, const std::string& n, int32_t s) {
  // Sizes and positions are widened to 64 bits so that s - 1 + len cannot overflow when s is near
  // INT32_MAX.
  const int64_t L = static_cast<int64_t>(h.size()), len = static_cast<int64_t>(n.size());
  if (s <= 0) s = 1;
  // The needle cannot fit between the start and the end, so the search gives 0 without scanning.
  if (len == 0 || s - 1 + len > L) return 0;
  for (int64_t p = s - 1; p <= L - len; ++p) {
    if (h.compare(static_cast<size_t>(p), n.size(), n) == 0) return static_cast<int32_t>(p + 1);
  }
  return 0;
}
int32_t NaiveBackward(const std::string& h, const std::string& n, int32_t s) {
  const int64_t L = static_cast<int64_t>(h.size()), len = static_cast<int64_t>(n.size());
  if (s <= 0) s = 1;
  if (len == 0) return 0;
  // Walks from offset L - s toward the front. p + len <= L skips offsets where the needle would
  // run past the end.
  for (int64_t p = L - s; p >= 0; --p) {
    if (p + len <= L && h.compare(static_cast<size_t>(p), n.size(), n) == 0) {
      return static_cast<int32_t>(p + 1);
    }
  }
  return 0;
}

// Small alphabets, and lengths around the scans' 16-byte blocks and 32- and
// 64-byte steps: matches straddle blocks, end on the last byte, or barely fit.
TEST(ByteSearch, AgreesWithDirectComparison) {
  // A fixed seed, so a failing round can be reproduced by its number.
  std::mt19937 random(12345);
  for (int round = 0; round < 80000; ++round) {
    // Rounds 0 and 1 of every four allow AVX2, and rounds 2 and 3 forbid it, so both scan paths
    // face the same kind of data.
    AllowAvx2InSearch(round % 4 < 2);  // the SSE2 scans too, where AVX2 is there
    const int alphabet = 1 + static_cast<int>(random() % 3);
    // The haystack is 0 to 199 bytes. Needles are up to 39 bytes on even rounds and up to 4 on odd
    // rounds.
    std::string hay(random() % 200, '\0'), needle(random() % (round % 2 ? 5 : 40), '\0');
    // Values start at 0xFD, so every byte lies above 0x7F. With one to three letters, matches and
    // near misses are frequent.
    for (char& c : hay) c = static_cast<char>(0xFD + random() % alphabet);
    for (char& c : needle) c = static_cast<char>(0xFD + random() % alphabet);
    // Starts run from -3 to 202, reaching past both ends of any haystack.
    const int32_t start = static_cast<int32_t>(random() % 206) - 3;
    ASSERT_EQ(Forward(hay, needle, start), NaiveForward(hay, needle, start))
        << round << " from " << start;
    ASSERT_EQ(Backward(hay, needle, start), NaiveBackward(hay, needle, start))
        << round << " from " << start;
  }
  // Re-allows AVX2 for the tests that follow.
  AllowAvx2InSearch(true);
}

// A candidate whose first and last bytes match is compared in full: a
// single differing byte anywhere between them, in any 16-byte block of a
// long needle, rules it out.
TEST(ByteSearch, EveryByteOfLongNeedlesCounts) {
  const std::string hay(100, 'x');
  for (size_t length : {3, 18, 34, 50, 99}) {
    // differs stays between 1 and length - 2, so the needle's first and last bytes still match the
    // all-'x' data.
    for (size_t differs = 1; differs + 1 < length; ++differs) {
      std::string needle(length, 'x');
      needle[differs] = 'y';
      EXPECT_EQ(Forward(hay, needle, 1), 0) << length << " " << differs;
      EXPECT_EQ(Backward(hay, needle, 1), 0) << length << " " << differs;
      // The needle appears only as the data's last length bytes. For length 3 that means 1-based
      // position 98.
      const std::string holding = hay.substr(0, 100 - length) + needle;
      EXPECT_EQ(Forward(holding, needle, 1), static_cast<int32_t>(100 - length) + 1);
      EXPECT_EQ(Backward(holding, needle, 1), static_cast<int32_t>(100 - length) + 1);
    }
  }
}

TEST(ByteSearch, LongDataFindsFarOccurrences) {
  std::string hay(1 << 20, 'x');
  // "abc" lies at 0-based offset 5, so its 1-based position is 6. The second copy at offset size -
  // 7 has position size - 6.
  hay.replace(5, 3, "abc");
  hay.replace(hay.size() - 7, 3, "abc");
  EXPECT_EQ(Forward(hay, "abc", 1), 6);
  EXPECT_EQ(Forward(hay, "abc", 7), static_cast<int32_t>(hay.size()) - 6);
  EXPECT_EQ(Backward(hay, "abc", 1), static_cast<int32_t>(hay.size()) - 6);
  // Start 8 allows only offsets up to size - 8, which excludes the copy at size - 7 and leaves the
  // one at position 6.
  EXPECT_EQ(Backward(hay, "abc", 8), 6);
  EXPECT_EQ(Forward(hay, "abd", 1), 0);
  EXPECT_EQ(Backward(hay, "abd", 1), 0);
}

}  // namespace
}  // namespace corvane

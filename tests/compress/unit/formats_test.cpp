/*
 * Checks the format helpers: which integers map to formats, which two-byte zlib headers are
 * accepted, and how automatic detection picks gzip by its magic bytes and otherwise zlib, while an
 * explicit format passes through unchanged.
 */
#include "compress/portable/formats.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::formats {
namespace {

// Views the string's own buffer as bytes without copying, so the pointer is valid only while the
// string lives.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Formats, NumbersNameTheFourFormats) {
  Format f = Format::kZLib;
  for (int32_t n : {0, 1, 2, 3}) {
    ASSERT_TRUE(FormatFromNumber(n, &f)) << n;
    EXPECT_EQ(static_cast<int32_t>(f), n);
  }
  for (int32_t n : {-1, 4, 0x10000}) EXPECT_FALSE(FormatFromNumber(n, &f)) << n;
}

TEST(Formats, ZLibHeaders) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"\x78\x9C", true},  {"\x78\x01", true}, {"\x78\xDA", true},
      {"\x08\x1D", true},   // the smallest window
      {"\x78\x9D", false},  // check bits wrong
      {"\x88\x98", false},  // window over 32 KiB
      {"\x79\x9C", false},  // method other than deflate
      {"\x78", false},     {"", false},        {"\x1F\x8B", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsZLibStream(Bytes(c.bytes), c.bytes.size()), c.valid)
        << testing::PrintToString(c.bytes);
  }
}

TEST(Formats, AutoPicksGZipByItsMagicNumberElseZLib) {
  // Lengths are given explicitly because the embedded zero byte would otherwise end the gzip
  // string early.
  const std::string gz("\x1F\x8B\x08\x00", 4), zl("\x78\x9C", 2), half("\x1F", 1);
  EXPECT_TRUE(StartsGZipMember(Bytes(gz), gz.size()));
  EXPECT_FALSE(StartsGZipMember(Bytes(half), half.size()));
  EXPECT_EQ(Resolve(Format::kAuto, Bytes(gz), gz.size()), Format::kGZip);
  EXPECT_EQ(Resolve(Format::kAuto, Bytes(zl), zl.size()), Format::kZLib);
  // One byte is too short for the gzip magic number, so detection falls back to zlib.
  EXPECT_EQ(Resolve(Format::kAuto, Bytes(half), half.size()), Format::kZLib);
  EXPECT_EQ(Resolve(Format::kDeflate, Bytes(gz), gz.size()), Format::kDeflate);
}

}  // namespace
}  // namespace corvane::formats

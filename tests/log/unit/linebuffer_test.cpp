// The line buffer, the URL encoder, numbers and the header composer.
#include "log/portable/linebuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "log/portable/logformat.h"

namespace corvane::log {
namespace {

// Copies the buffer's bytes into a string, using an empty literal when data() is null, as it is
// for a buffer that has not allocated yet (capacity 0 in the growth test).
std::string Text(const LineBuffer& b) { return std::string(b.data() ? b.data() : "", b.size()); }

// Sizes the output with UrlEncodedLength, then checks that UrlEncode's returned end pointer lands
// exactly at the end, so the two functions must agree byte for byte.
std::string Encoded(const std::string& s) {
  std::string out(UrlEncodedLength(s.data(), s.size()), '\0');
  char* end = UrlEncode(s.data(), s.size(), out.data());
  EXPECT_EQ(end, out.data() + out.size());
  return out;
}

// Only space (to '+'), '%', '+' and bytes below 0x20 are escaped, as uppercase %XX; 0x7F and bytes
// above it pass through unchanged.
TEST(UrlEncode, EscapesSpacePercentPlusAndControlBytesOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/a b.asp", "/a+b.asp"},
      {"a+b 100%", "a%2Bb+100%25"},
      {"\t\r\n", "%09%0D%0A"},
      {std::string("x\0y", 3), "x%00y"},
      {"&=?~\"'<>#", "&=?~\"'<>#"},
      {"\x1f\x7f\x80\xe9\xff", "%1F\x7f\x80\xe9\xff"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Encoded(c.in), c.out) << c.in;
  // Every byte value once.
  for (int c = 0; c < 256; ++c) {
    // std::string(1, c) keeps the NUL byte at c == 0, which a C string would drop.
    const std::string one(1, static_cast<char>(c));
    const std::string e = Encoded(one);
    if (c == ' ') {
      EXPECT_EQ(e, "+");
    } else if (c < 0x20 || c == '%' || c == '+') {
      char hex[4];
      // For c == 10 this gives "%0A"; four chars hold the three written plus the terminator.
      snprintf(hex, sizeof hex, "%%%02X", c);
      EXPECT_EQ(e, hex);
    } else {
      EXPECT_EQ(e, one);
    }
  }
}

TEST(LineBuffer, SeparatorGoesBetweenItemsNotBeforeTheFirst) {
  LineBuffer b(" ", 1);
  b.Append("a", -1);
  b.Append("b", -1);
  // The length argument caps the item, so only the first byte of "c d" is appended.
  b.Append("c d", 1);  // length counts: only "c"
  EXPECT_EQ(Text(b), "a b c");
}

TEST(LineBuffer, EmptyItemsAndSuppression) {
  LineBuffer b(", ", 2);
  b.Append(nullptr, -1);
  b.Append("", -1);
  // Null, empty and first-byte-NUL items add neither text nor separator, so size stays 0.
  b.Append(std::string("\0x", 2).c_str(), 2);  // first byte zero: nothing
  EXPECT_EQ(b.size(), 0u);
  b.Append("a", -1);
  b.Append("zzz", 0);  // length 0: the separator alone
  // Trace: "a", then the lone separator gives "a, "; the suppression skips the next separator
  // once, and the empty item does not use it up, so "b" follows directly and "c" gets ", " again.
  b.SuppressSeparator();
  b.Append("", -1);  // adds nothing and keeps the suppression
  b.Append("b", -1);
  b.Append("c", -1);
  EXPECT_EQ(Text(b), "a, b, c");
}

TEST(LineBuffer, SwappedSeparatorsAndEncoding) {
  LineBuffer b(" ", 1);
  b.Append("x y", -1, true);
  // The new separator applies only to later items: "[" is preceded by "\a", while "1" and "]"
  // follow suppressions and "a%" is encoded to "a%25".
  b.SetSeparator("\a", 1);
  b.Append("[", -1);
  b.SuppressSeparator();
  b.Append("1", -1);
  b.Append("a%", -1, true);
  b.SuppressSeparator();
  b.Append("]", -1);
  EXPECT_EQ(Text(b), "x+y\a[1\aa%25]");
  EXPECT_EQ(b.separator()[0], '\a');
}

TEST(LineBuffer, GrowsInStepsOrStraightToTheNeededSize) {
  LineBuffer b(" ", 1);
  EXPECT_EQ(b.capacity(), 0u);
  b.Append("a", -1);
  // The first growth allocates 256 bytes.
  EXPECT_EQ(b.capacity(), 256u);
  const std::string chunk(200, 'x');
  b.Append(chunk.c_str(), -1);
  EXPECT_EQ(b.capacity(), 256u);  // 1 + 1 + 200 = 202
  b.Append(chunk.c_str(), -1);
  // 202 + 1 + 200 = 403 exceeds 256 and fits in double the capacity, so capacity becomes 512.
  EXPECT_EQ(b.capacity(), 512u);  // 403
  const std::string big(2000, 'y');
  b.Append(big.c_str(), -1);
  // 403 + 1 + 2000 = 2404 exceeds double 512, so capacity jumps to exactly the needed size.
  EXPECT_EQ(b.capacity(), 403u + 1 + 2000);
  // Encoding that triples the text grows as needed too.
  const std::string controls(1000, '\n');
  b.Append(controls.c_str(), -1, true);
  // Each of the 1000 newlines encodes to three bytes: 2404 + 1 + 3000 = 5405.
  EXPECT_EQ(b.size(), 2404u + 1 + 3000);
  const std::string all = Text(b);
  EXPECT_EQ(all.substr(0, 2), "a ");
  EXPECT_EQ(all.substr(all.size() - 6), "%0A%0A");
}

size_t g_failAbove = 0;
// Allocation hook that refuses any request larger than g_failAbove bytes.
bool FailAbove(size_t bytes) { return bytes > g_failAbove; }

TEST(LineBuffer, FailedGrowthMarksTheBufferAndStopsAppending) {
  g_failAbove = 256;
  // The hook is global, so it is cleared at the end; the inner scope destroys the buffer before
  // the hook is removed.
  SetAllocationFailerForTest(FailAbove);
  {
    LineBuffer b(" ", 1);
    b.Append("a", -1);
    EXPECT_FALSE(b.failed());
    const std::string big(300, 'x');
    // "a" + " " + 300 bytes = 302 needs more than 256, the hook refuses it, and the buffer is
    // marked failed; "b" is then ignored and "a" is kept.
    b.Append(big.c_str(), -1);
    EXPECT_TRUE(b.failed());
    b.Append("b", -1);
    EXPECT_EQ(Text(b), "a");
  }
  SetAllocationFailerForTest(nullptr);
}

TEST(Numbers, UnsignedDecimalWithoutPadding) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {42, "42"},
      {4294967292u, "4294967292"},
      {UINT64_MAX, "18446744073709551615"},
      {1000000, "1000000"},
  };
  for (const Case& c : cases) {
    char buffer[kNumberBufferSize];
    char* end = buffer + sizeof buffer;
    // FormatDecimal writes backwards from end and returns the first digit; the buffer holds
    // UINT64_MAX's 20 digits.
    const char* first = FormatDecimal(c.value, end);
    EXPECT_EQ(std::string(first, static_cast<const char*>(end)), c.text);
  }
}

std::string ShortDecimal(double value, char separator = '.') {
  char buffer[kNumberBufferSize];
  char* end = buffer + sizeof buffer;
  const char* first = FormatShortDecimal(value, separator, end);
  // A null result means the fast path declined; it becomes "<slow>" so cases compare as strings.
  return first ? std::string(first, static_cast<const char*>(end)) : "<slow>";
}

std::string PrintfG15(double value) {
  char text[64];
  snprintf(text, sizeof text, "%.15G", value);
  return text;
}

TEST(Numbers, ShortDecimalsAsFifteenDigitRounding) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {12.5, "12.5"},
      {200, "200"},
      {-3.25, "-3.25"},
      {0.0001, "0.0001"},
      {0.000125, "0.000125"},
      {999999999999999.0, "999999999999999"},
      {123456.789, "123456.789"},
      {0.1, "0.1"},
      {1.0 / 3, "<slow>"},    // more than 15 significant digits
      {0.1 + 0.2, "<slow>"},  // not the double nearest to 0.3
      {0.00001, "<slow>"},    // exponent form
      {1e15, "<slow>"},       // exponent form
      {-0.0, "<slow>"},       // the sign of a negative zero is the platform's business
      {1e300, "<slow>"},
  };
  // The fast path declines values with more than 15 significant digits, values that print in
  // exponent form, negative zero, and very large values.
  for (const Case& c : cases) EXPECT_EQ(ShortDecimal(c.value), c.text) << c.value;
  EXPECT_EQ(ShortDecimal(-12.5, ','), "-12,5");
  EXPECT_EQ(ShortDecimal(std::nan("")), "<slow>");
  EXPECT_EQ(ShortDecimal(INFINITY), "<slow>");
}

// Wherever the fast path answers, it answers what the C library's "%.15G"
// gives; and it answers for most short decimals.
TEST(Numbers, ShortDecimalsAgreeWithTheCLibrary) {
  // A fixed seed keeps the 200000 draws repeatable.
  std::mt19937_64 random(99);
  int fast = 0;
  for (int i = 0; i < 200000; ++i) {
    double value;
    // The three sources alternate: short decimals, raw bit patterns (NaN, infinities, subnormals
    // included), and 53-bit mantissas scaled by 2^-66 through 2^13.
    switch (i % 3) {
      case 0: {  // a short decimal
        const int decimals = static_cast<int>(random() % 8);
        const int64_t m = static_cast<int64_t>(random() % 100000000000ULL) - 50000000000LL;
        value = static_cast<double>(m) / std::pow(10.0, decimals);
        break;
      }
      case 1: {  // any bit pattern
        uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        break;
      }
      default:  // anything in range
        value = std::ldexp(static_cast<double>(random() % (1ULL << 53)),
                           static_cast<int>(random() % 80) - 66);
    }
    const std::string text = ShortDecimal(value);
    if (text == "<slow>") continue;
    ++fast;
    ASSERT_EQ(text, PrintfG15(value)) << value;
  }
  // 60000 is about nine tenths of the 66667 short-decimal draws.
  EXPECT_GT(fast, 60000);
}

std::string Header(const char* fileBegin, const char* date, int32_t lineBegin,
                   const char* fieldsHeaders = nullptr, const char* separator = " ") {
  LineBuffer b;
  HeaderParts p;
  p.fileBegin = fileBegin;
  p.dateText = date;
  p.fieldSeparator = separator;
  // A null separator is passed with length 0.
  p.fieldSeparatorLength = separator ? strlen(separator) : 0;
  p.lineBegin = lineBegin;
  p.fieldsHeaders = fieldsHeaders;
  ComposeFileBegin(b, p);
  return Text(b);
}

constexpr char kDefaultBegin[] =
    "#Software: Omnira Corvane log file\r\n#Version: 1.0\r\n#Date: %s\r\n#Fields:%s\r\n";

TEST(FileBegin, DefaultHeader) {
  EXPECT_EQ(Header(kDefaultBegin, "2004-05-03+09:07:05", kBlDateTime),
            "#Software: Omnira Corvane log file\r\n#Version: 1.0\r\n"
            "#Date: 2004-05-03+09:07:05\r\n#Fields: datetime\r\n");
}

TEST(FileBegin, FieldListVariants) {
  // The first %s takes the date and the second the field list: each name chosen by a lineBegin
  // bit, then fieldsHeaders, each preceded by the separator.
  EXPECT_EQ(Header("#Fields:%s%s", "", kBlDateTime | kBlCounter, "c-ip cs-uri"),
            "#Fields: datetime counter c-ip cs-uri");
  EXPECT_EQ(Header("#Fields:%s%s", "", 0, "c-ip cs-uri"), "#Fields: c-ip cs-uri");
  EXPECT_EQ(Header("#Fields:%s%s", nullptr, 0, ""), "#Fields:");
  // -1 sets every bit, which shows the full name order.
  EXPECT_EQ(Header("F:%s%s", "", -1, nullptr, "\t"),
            "F:\tdate\tdatetime\ttime\tcounter\ttickcount\tmilisecond\tmicrosecond\tperfcount\t"
            "process\tprocess-kerneltime\tprocess-usertime\tthread\tthread-kerneltime\t"
            "thread-usertime");
  // Bits that name nothing add nothing.
  EXPECT_EQ(Header("%s%s", "", 2048 | 32768), "");
  // With no separator the names run together: "D" + "time" + "|".
  EXPECT_EQ(Header("%s%s|", "D", kBlTime, nullptr, nullptr), "Dtime|");
}

TEST(FileBegin, PercentSVariants) {
  EXPECT_EQ(Header("no fields\r\n", "D", kBlDateTime), "no fields\r\n");
  EXPECT_EQ(Header("#Date: %s only\r\n", "D", kBlDateTime), "#Date: D only\r\n");
  // Only the first two %s are replaced; the third %s and the %d are copied literally.
  EXPECT_EQ(Header("%s|%s|%s|%d", "D", kBlCounter), "D| counter|%s|%d");
  EXPECT_EQ(Header("a%sb", "", kBlCounter), "ab");
  EXPECT_EQ(Header("", "D", kBlCounter), "");
  // An empty or null template yields an empty header.
  EXPECT_EQ(Header(nullptr, "D", kBlCounter), "");
}

}  // namespace
}  // namespace corvane::log

// The character-set name table and its portable lookup.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "bytes/portable/charset_names.h"

namespace corvane {
namespace {

// Every name that CharSet accepts, grouped by the code page it names.
struct Group {
  // The code page that every name of this group resolves to.
  int32_t codePage;
  const char* names;  // separated by blanks
};
// Each group has one entry, with pages in ascending order. The names are lower-case, as the table
// is compared with them.
const Group kExpected[] = {
    {37, "ebcdic-cp-us"},
    {437, "ibm437 437 cp437 cspc8 codepage437"},
    {708, "asmo-708"},
    {720, "dos-720"},
    {737, "ibm737"},
    {775, "ibm775 cp500"},
    {850, "ibm850"},
    {852, "ibm852 cp852"},
    {857, "ibm857"},
    {861, "ibm861"},
    {862, "dos-862"},
    {866, "cp866 ibm866"},
    {869, "ibm869"},
    {870, "cp870"},
    {874, "windows-874 dos-874 iso-8859-11 tis-620"},
    {875, "x-ebcdic-greekmodern"},
    {932, "shift_jis csshiftjis cswindows31j ms_kanji shift-jis x-ms-cp932 x-sjis"},
    {936,
     "gb2312 chinese cn-gb csgb2312 csgb231280 csiso58gb231280 gb_2312-80 gb231280 gb2312-80 gbk "
     "iso-ir-58"},
    {949,
     "ks_c_5601-1987 csksc56011987 iso-ir-149 korean ks_c_5601 ks_c_5601_1987 ks_c_5601-1989 "
     "ksc_5601 ksc5601"},
    {950, "big5 cn-big5 csbig5 x-x-big5"},
    {1026, "cp1026"},
    {1140, "x-ebcdic-cp-us-euro"},
    {1141, "x-ebcdic-germany-euro"},
    {1142, "x-ebcdic-denmarknorway-euro"},
    {1143, "x-ebcdic-finlandsweden-euro x-ebcdic-france"},
    {1144, "x-ebcdic-italy-euro"},
    {1145, "x-ebcdic-spain-euro"},
    {1146, "x-ebcdic-uk-euro"},
    {1147, "x-ebcdic-france-euro"},
    {1148, "x-ebcdic-international-euro"},
    {1149, "x-ebcdic-icelandic-euro"},
    {1200, "unicode utf-16"},
    {1201, "unicodefffe"},
    {1250, "windows-1250 x-cp1250"},
    {1251, "windows-1251 x-cp1251"},
    {1252,
     "windows-1252 ansi_x3.4-1968 ansi_x3.4-1986 ascii cp367 cp819 csascii ibm367 ibm819 "
     "iso_646.irv:1991 iso_8859-1 iso_8859-1:1987 iso646-us iso8859-1 iso-ir-100 iso-ir-6 latin1 "
     "us x-ansi"},
    {1253, "windows-1253"},
    {1254, "windows-1254 iso_8859-9 iso_8859-9:1989 iso-ir-148 latin5"},
    {1255, "windows-1255 iso_8859-8-i visual"},
    {1256, "windows-1256 cp1256"},
    {1257, "windows-1257"},
    {1258, "windows-1258"},
    {1361, "johab"},
    {10000, "macintosh"},
    {10001, "x-mac-japanese"},
    {10002, "x-mac-chinesetrad"},
    {10003, "x-mac-korean"},
    {10004, "x-mac-arabic"},
    {10005, "x-mac-hebrew"},
    {10006, "x-mac-greek"},
    {10007, "x-mac-cyrillic"},
    {10008, "x-mac-chinesesimp"},
    {10029, "x-mac-ce"},
    {10079, "x-mac-icelandic"},
    {10081, "x-mac-turkish"},
    {20000, "x-chinese-cns"},
    {20002, "x-chinese-eten"},
    {20105, "x-ia5"},
    {20106, "x-ia5-german"},
    {20107, "x-ia5-swedish"},
    {20108, "x-ia5-norwegian"},
    {20127, "us-ascii iso-ir-6us"},
    {20273, "x-ebcdic-germany"},
    {20277, "x-ebcdic-denmarknorway"},
    {20278, "x-ebcdic-finlandsweden"},
    {20280, "x-ebcdic-italy"},
    {20284, "x-ebcdic-spain"},
    {20285, "x-ebcdic-uk"},
    {20290, "x-ebcdic-japanesekatakana"},
    {20420, "x-ebcdic-arabic"},
    {20423, "x-ebcdic-greek"},
    {20424, "x-ebcdic-hebrew"},
    {20833, "x-ebcdic-koreanextended"},
    {20838, "x-ebcdic-thai"},
    {20866, "koi8-r cskoi8r koi koi8 koi8r"},
    {20871, "x-ebcdic-icelandic"},
    {20880, "x-ebcdic-cyrillicrussian"},
    {20905, "x-ebcdic-turkish"},
    {21025, "x-ebcdic-cyrillicserbianbulgarian"},
    {21866, "koi8-u koi8-ru"},
    {28591, "iso-8859-1 csiso l1"},
    {28592, "iso-8859-2 csisolatin2 iso_8859-2 iso_8859-2:1987 iso8859-2 iso-ir-101 l2 latin2"},
    {28593, "iso-8859-3 latin3 iso_8859-3 iso_8859-3:1988 iso-ir-109 l3"},
    {28594, "iso-8859-4 csisolatin4 iso_8859-4 iso_8859-4:1988 iso-ir-110 l4 latin4"},
    {28595,
     "iso-8859-5 csisolatin5 csisolatincyrillic cyrillic iso_8859-5 iso_8859-5:1988 iso-ir-144 l5"},
    {28596, "iso-8859-6 arabic csisolatinarabic ecma-114 iso_8859-6 iso_8859-6:1987 iso-ir-127"},
    {28597,
     "iso-8859-7 csisolatingreek ecma-118 elot_928 greek greek8 iso_8859-7 iso_8859-7:1987 "
     "iso-ir-126"},
    {28598, "iso-8859-8 csisolatinhebrew hebrew iso_8859-8 iso_8859-8:1988 iso-ir-138"},
    {28599, "iso-8859-9"},
    {28605, "iso-8859-15 latin9 iso_8859-15 l9"},
    {29001, "x-europa"},
    {38598, "iso-8859-8-i logical"},
    {50220, "iso-2022-jp"},
    {50221, "csiso2022jp _iso-2022-jp"},
    {50222, "iso-2022-jp-1 _iso-2022-jp$sio"},
    {50225, "iso-2022-kr csiso2022kr"},
    {50930, "x-ebcdic-japaneseandkana"},
    {50931, "x-ebcdic-japaneseanduscanada"},
    {50933, "x-ebcdic-koreanandkoreanextended"},
    {50935, "x-ebcdic-simplifiedchinese"},
    {50937, "x-ebcdic-traditionalchinese"},
    {50939, "x-ebcdic-japaneseandjapaneselatin"},
    {51932,
     "euc-jp cseucpkdfmtjapanese extended_unix_code_packed_format_for_japanese x-euc x-euc-jp"},
    {51936, "euc-cn x-euc-cn"},
    {51949, "euc-kr cseuckr"},
    {52936, "hz-gb-2312"},
    {57002, "x-iscii-de"},
    {57003, "x-iscii-be"},
    {57004, "x-iscii-ta"},
    {57005, "x-iscii-te"},
    {57006, "x-iscii-as"},
    {57007, "x-iscii-or"},
    {57008, "x-iscii-ka"},
    {57009, "x-iscii-ma"},
    {57010, "x-iscii-gu"},
    {57011, "x-iscii-pa"},
    {65000, "utf-7 csunicode11utf7 unicode-1-1-utf-7 x-unicode-2-0-utf-7"},
    {65001, "utf-8 unicode-1-1-utf-8 unicode-2-0-utf-8 x-unicode-2-0-utf-8"},
};

// Splits each group's names on blanks. emplace returns false for a name already present, so a name
// listed twice in kExpected fails here instead of vanishing silently from the map.
std::map<std::string, int32_t> ExpectedNames() {
  std::map<std::string, int32_t> names;
  for (const Group& g : kExpected) {
    std::istringstream in(g.names);
    std::string name;
    while (in >> name) EXPECT_TRUE(names.emplace(name, g.codePage).second) << name;
  }
  return names;
}

std::string Upper(std::string s) {
  // The char is cast to unsigned char first, because std::toupper requires a value representable
  // as unsigned char, or EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(CharSetNames, TableHoldsExactlyTheExpectedNames) {
  const std::map<std::string, int32_t> expected = ExpectedNames();
  // These counts pin the size of kExpected itself, so an edit that drops or adds a name or a code
  // page has to change them too.
  ASSERT_EQ(expected.size(), 255u);
  std::set<int32_t> pages;
  for (const Group& g : kExpected) pages.insert(g.codePage);
  EXPECT_EQ(pages.size(), 118u);

  // Checking the count first matters because emplace below would drop a repeated name. Equal
  // counts plus equal maps mean the table holds 255 distinct names, each with the expected page.
  ASSERT_EQ(CharSetNameCount(), expected.size());
  std::map<std::string, int32_t> actual;
  for (size_t i = 0; i < CharSetNameCount(); ++i) {
    // CharSetNames() is indexed up to CharSetNameCount(), and each entry's name and page are
    // copied into the map.
    actual.emplace(CharSetNames()[i].name, CharSetNames()[i].codePage);
  }
  EXPECT_EQ(actual, expected);
}

TEST(CharSetNames, EveryNameResolvesInAnyLetterCase) {
  for (const auto& [name, codePage] : ExpectedNames()) {
    // The fallback -1 matches no expected page, so an unresolved name shows up as a mismatch.
    EXPECT_EQ(CodePageFromAsciiName(name, -1), codePage) << name;
    // Upper-casing the name must give the same page, so the lookup ignores ASCII letter case.
    EXPECT_EQ(CodePageFromAsciiName(Upper(name), -1), codePage) << name;
  }
}

TEST(CharSetNames, NamesListedUnderTwoCodePages) {
  const struct {
    const char* name;
    int32_t codePage;
  } cases[] = {
      {"ISO-8859-2", 28592}, {"latin2", 28592}, {"latin5", 1254},        {"l5", 28595},
      {"iso-8859-9", 28599}, {"csiso", 28591},  {"cp500", 775},          {"x-ansi", 1252},
      {"us", 1252},          {"euc-kr", 51949}, {"ks_c_5601-1987", 949}, {"iso-8859-1", 28591},
      {"us-ascii", 20127},   {"ascii", 1252},   {"iso-8859-8", 28598},   {"visual", 1255},
      {"Utf-8", 65001},      {"437", 437},
  };
  // Near-identical names resolve separately: "iso-8859-1" gives 28591 while iso_8859-1 in the
  // table belongs to 1252, and "ascii" gives 1252 while "us-ascii" gives 20127. "437" is a name
  // because the table lists it, and "Utf-8" shows that mixed case is accepted.
  for (const auto& c : cases) EXPECT_EQ(CodePageFromAsciiName(c.name, -1), c.codePage) << c.name;
}

TEST(CharSetNames, OtherTextsGiveTheFallback) {
  const std::string rejected[] = {
      "",         "utf8",    " utf-8",        "utf-8 ", "1252", "utf-", "utf-88",
      "iso-8859", "windows", "cp1252",        "latin",  "-1",   "x",    std::string("utf-8\0x", 7),
      "\xc3\xa9", "UTF_8",   "windows-1252x",
  };
  for (const std::string& s : rejected) {
    // The lookup returns the caller's fallback unchanged, here -7, whenever nothing matches.
    EXPECT_EQ(CodePageFromAsciiName(s, -7), -7) << s;
  }
}

}  // namespace
}  // namespace corvane

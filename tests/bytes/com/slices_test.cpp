// Mid, Left, Right as new objects; Find and FindRev forwards and backwards.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include "bytes/bytearray.h"
#include "bytes/com/bytes_helpers.h"

namespace corvane::test {
namespace {

// Each test starts from its own object holding "ABCABC".
class Slices : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    abc_ = ByteArrayWith("ABCABC");
    ASSERT_TRUE(abc_);
  }
  ComPtr<IDispatch> abc_;
};

// The bytes of the object that a slice call returns.
std::string SliceOf(IDispatch* source, const wchar_t* member, std::initializer_list<Arg> args) {
  // The "<no object>" marker keeps a call that returns no object apart from kNoData and "", the
  // two results a slice object itself can have.
  CallResult r = Method(source, member, args);
  ComPtr<IDispatch> slice = ObjectOf(r);
  if (!slice) return "<no object>";
  return DataOf(slice.get());
}

TEST_F(Slices, MidLeftRight) {
  // Positions count from 1 over "ABCABC". Mid(2, 3) takes bytes 2 to 4, "BCA". A start of 0 or
  // below counts as 1, a length past the end or below zero runs to the end, and a start past the
  // end gives an object without data. Left(0) gives a zero-length array, but Right(0) and negative
  // Right lengths give no data.
  const struct {
    const wchar_t* member;
    std::initializer_list<Arg> args;
    std::string expected;  // "" is a zero-length array
  } cases[] = {
      {L"Mid", {2, 3}, "BCA"},        {L"Mid", {4}, "ABC"},
      {L"Mid", {5, 100}, "BC"},       {L"Mid", {0, 2}, "AB"},
      {L"Mid", {-4, 1}, "A"},         {L"Mid", {7}, kNoData},
      {L"Mid", {6, 1}, "C"},          {L"Mid", {3, 0}, ""},
      {L"Mid", {2, -9}, "BCABC"},     {L"Mid", {1, 6}, "ABCABC"},
      {L"Left", {2}, "AB"},           {L"Left", {0}, ""},
      {L"Left", {-1}, "ABCABC"},      {L"Left", {100}, "ABCABC"},
      {L"Right", {2}, "BC"},          {L"Right", {0}, kNoData},
      {L"Right", {-1}, kNoData},      {L"Right", {100}, "ABCABC"},
      {L"Right", {6}, "ABCABC"},      {L"Right", {1}, "C"},
      {L"Right", {INT_MIN}, kNoData}, {L"Mid", {INT_MAX, 1}, kNoData},
      {L"Left", {INT_MAX}, "ABCABC"}, {L"Right", {INT_MAX}, "ABCABC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SliceOf(abc_.get(), c.member, c.args), c.expected) << c.member;
  }
  EXPECT_EQ(DataOf(abc_.get()), "ABCABC");  // the source is unchanged
}

// none has never held bytes while empty holds a zero-length array; each slice of either has no
// data, even Left(0), which gives a zero-length array on "ABCABC".
TEST_F(Slices, ObjectsWithoutBytesGiveObjectsWithoutData) {
  ComPtr<IDispatch> none = CreateRegisteredByteArray();
  ComPtr<IDispatch> empty = ByteArrayWith("");
  ASSERT_EQ(DataOf(empty.get()), "");
  for (IDispatch* source : {none.get(), empty.get()}) {
    EXPECT_EQ(SliceOf(source, L"Mid", {1}), kNoData);
    EXPECT_EQ(SliceOf(source, L"Mid", {1, 0}), kNoData);
    EXPECT_EQ(SliceOf(source, L"Left", {0}), kNoData);
    EXPECT_EQ(SliceOf(source, L"Left", {5}), kNoData);
    EXPECT_EQ(SliceOf(source, L"Right", {5}), kNoData);
  }
}

TEST_F(Slices, SlicesAreNewObjectsInTheirInitialState) {
  ASSERT_EQ(Put(abc_.get(), L"CharSet", {L"utf-8"}).hr, S_OK);
  // The source's CharSet was set first, so the checks below show the slice does not inherit it:
  // CodePage reads 0 and CharSet comes back as the integer 0.
  CallResult r = Method(abc_.get(), L"Mid", {2, 2});
  ComPtr<IDispatch> slice = ObjectOf(r);
  ASSERT_TRUE(slice);
  EXPECT_NE(slice.get(), abc_.get());
  EXPECT_EQ(LongOf(Get(slice.get(), L"CodePage")), 0);
  CallResult charSet = Get(slice.get(), L"CharSet");
  EXPECT_EQ(V_VT(charSet.value.get()), VT_I4);
  EXPECT_EQ(V_I4(charSet.value.get()), 0);
  // Writing the slice leaves the source alone.
  ASSERT_EQ(Put(slice.get(), L"ByteArray", {1, static_cast<int>('z')}).hr, S_OK);
  EXPECT_EQ(DataOf(slice.get()), "zC");
  EXPECT_EQ(DataOf(abc_.get()), "ABCABC");
  // A null out pointer through the typed interface is refused with E_POINTER.
  EXPECT_EQ(Direct(abc_.get())->Mid(1, 1, nullptr), E_POINTER);
}

TEST_F(Slices, FindAndFindRev) {
  // Find starts at a 1-based position, and 0, negatives or an omitted start mean 1. FindRev counts
  // its start from the end: over six bytes, start s lets a match begin no later than position 7 -
  // s. So start 4 skips the "ABC" at 4 and finds the one at 1, and start 7 finds nothing. An empty
  // needle finds nothing in either direction.
  const struct {
    const wchar_t* member;
    Arg what;
    std::initializer_list<Arg> start;  // empty: omitted
    LONG expected;
  } cases[] = {
      {L"Find", L"ABC", {1}, 1},
      {L"Find", L"ABC", {2}, 4},
      {L"Find", L"ABC", {5}, 0},
      {L"Find", L"ABC", {0}, 1},
      {L"Find", L"ABC", {-3}, 1},
      {L"Find", L"ABC", {}, 1},
      {L"Find", L"CAB", {}, 3},
      {L"Find", L"abc", {}, 0},
      {L"Find", L"", {}, 0},
      // Forward matches that end on the very last byte.
      {L"Find", L"BC", {5}, 5},
      {L"Find", L"C", {6}, 6},
      {L"Find", L"ABCABC", {}, 1},
      {L"Find", L"CABC", {3}, 3},
      {L"Find", L"ABCABCA", {}, 0},
      {L"FindRev", L"ABC", {1}, 4},
      {L"FindRev", L"ABC", {4}, 1},
      {L"FindRev", L"ABC", {6}, 1},
      {L"FindRev", L"ABC", {7}, 0},
      {L"FindRev", L"ABC", {}, 4},
      {L"FindRev", L"", {1}, 0},
      {L"FindRev", L"C", {2}, 3},
      {L"FindRev", L"BC", {1}, 5},
      {L"Find", Arg::Array(MakeBytes({0x43, 0x41})), {}, 3},
      {L"FindRev", Arg::Array(MakeBytes({0x43, 0x41})), {}, 3},
      {L"Find", Arg::Array(MakeBytes({0x42}, 1)), {3}, 5},
      {L"Find", Arg::Array(MakeBytes({})), {}, 0},
  };
  for (const auto& c : cases) {
    std::vector<Arg> args{c.what};
    for (const Arg& a : c.start) args.push_back(a);
    // An omitted start calls with the needle alone, so the member's own default is what gets
    // tested.
    CallResult r = args.size() == 1 ? Method(abc_.get(), c.member, {args[0]})
                                    : Method(abc_.get(), c.member, {args[0], args[1]});
    ASSERT_EQ(r.hr, S_OK) << c.member;
    EXPECT_EQ(LongOf(r), c.expected) << c.member << " " << Bstr(&c.what.v);
  }
  ComPtr<IDispatch> single = ByteArrayWith("A");
  EXPECT_EQ(LongOf(Method(single.get(), L"FindRev", {L"A"})), 1);
}

TEST_F(Slices, SearchFailuresAndObjectsWithoutData) {
  const struct {
    Arg what;
    HRESULT code;
  } rejected[] = {
      {static_cast<short>(5), LibCode(VT_I2)}, {5, LibCode(VT_I4)},   {Arg(), LibCode(VT_EMPTY)},
      {Arg::Null(), LibCode(VT_NULL)},         {1.5, LibCode(VT_R8)},
  };
  for (const auto& c : rejected) {
    // Each needle that is neither text nor a byte array fails with the code LibCode gives for its
    // VARIANT type, the same for Find and FindRev.
    ExpectError(Method(abc_.get(), L"Find", {c.what, 1}), c.code, L"Unknown array type.");
    ExpectError(Method(abc_.get(), L"FindRev", {c.what}), c.code, L"Unknown array type.");
  }
  // Without data the needle is never looked at.
  ComPtr<IDispatch> none = CreateRegisteredByteArray();
  for (const auto& c : rejected) {
    CallResult r = Method(none.get(), L"Find", {c.what});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(LongOf(r), 0);
  }
}

TEST_F(Slices, StringsAreSearchedInTheAnsiCodePage) {
  ComPtr<IDispatch> utf8 = CreateRegisteredByteArray();
  // The object holds the two UTF-8 bytes of é, but the text needle is converted through the ANSI
  // page, not the object's CodePage, so it does not match.
  ASSERT_EQ(Put(utf8.get(), L"CodePage", {65001}).hr, S_OK);
  ASSERT_EQ(Put(utf8.get(), L"String", {L"\u00e9"}).hr, S_OK);
  ASSERT_EQ(DataOf(utf8.get()), "\xC3\xA9");
  EXPECT_EQ(LongOf(Method(utf8.get(), L"Find", {L"\u00e9"})), 0);
  // The ANSI form of the same character, as its own byte.
  char ansi[4] = {};
  // The rest needs é to be one byte in the system ANSI page; where it is not, the ASSERT stops the
  // test here.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u00e9", 1, ansi, 4, nullptr, nullptr), 1);
  ComPtr<IDispatch> latin = ByteArrayWith(std::string("xy") + ansi[0]);
  // Setting CharSet does not change how the needle is converted: the ANSI byte is still found at
  // 3.
  ASSERT_EQ(Put(latin.get(), L"CharSet", {L"utf-8"}).hr, S_OK);
  EXPECT_EQ(LongOf(Method(latin.get(), L"Find", {L"\u00e9"})), 3);
}

// The search works on blocks of 16 bytes. Needles taken from data of two
// byte values (one with the high bit set, so most positions are candidates)
// where they straddle block borders, end on the last byte, are one byte long
// or the whole data; the standard library's find and rfind tell where each
// must be found.
TEST_F(Slices, SearchAgreesWithStringFindAroundBlocks) {
  std::string data;
  // A fixed seed and linear congruential step give the same 100 bytes on every run; bit 16 of the
  // state picks between the two byte values.
  uint32_t x = 7;
  for (int i = 0; i < 100; ++i) {
    x = x * 1103515245u + 12345u;
    data += (x >> 16) & 1 ? '\xE9' : 'a';
  }
  ComPtr<IDispatch> object = ByteArrayWith(data);
  const int size = static_cast<int>(data.size());
  const struct {
    size_t at, length;
  } needles[] = {
      {99, 1}, {0, 1},  {50, 1},  {84, 16}, {83, 17}, {98, 2},  {68, 32}, {14, 4},
      {15, 2}, {30, 5}, {31, 33}, {47, 3},  {0, 32},  {60, 40}, {1, 99},  {0, 100},
  };
  for (const auto& c : needles) {
    const std::string needle = data.substr(c.at, c.length);
    const int at = static_cast<int>(c.at);
    // Starts around the needle's own position and around size - at, the start at which FindRev's
    // count from the end reaches it.
    for (int start : {1, at, at + 1, at + 2, size - at - 1, size - at, size - at + 1}) {
      // Find from s matches std::string::find from index s - 1, with a start of 0 or below acting
      // as 1.
      const size_t first = data.find(needle, start > 0 ? start - 1 : 0);
      // FindRev from s lets a match begin at 0-based index size - s at most. So s = 1 searches
      // everything, s = size - at still allows the needle's own position, and s = size - at + 1
      // just excludes it.
      const int from = size - (start > 0 ? start : 1);
      const size_t last = from >= 0 ? data.rfind(needle, from) : std::string::npos;
      // Results are 1-based, and npos maps to 0, the members' not-found value.
      EXPECT_EQ(LongOf(Method(object.get(), L"Find", {BytesArg(needle), start})),
                first == std::string::npos ? 0 : static_cast<LONG>(first) + 1)
          << "needle at " << c.at << ", " << c.length << " bytes, from " << start;
      EXPECT_EQ(LongOf(Method(object.get(), L"FindRev", {BytesArg(needle), start})),
                last == std::string::npos ? 0 : static_cast<LONG>(last) + 1)
          << "needle at " << c.at << ", " << c.length << " bytes, from " << start;
    }
  }
  // Needles longer than the data.
  for (const std::string& longer : {data + "a", "a" + data, data + data}) {
    EXPECT_EQ(LongOf(Method(object.get(), L"Find", {BytesArg(longer)})), 0);
    EXPECT_EQ(LongOf(Method(object.get(), L"FindRev", {BytesArg(longer)})), 0);
  }
  ComPtr<IDispatch> one = ByteArrayWith("\xE9");
  // A two-byte needle cannot fit in one stored byte, while a one-byte needle fills the data in
  // both directions.
  EXPECT_EQ(LongOf(Method(one.get(), L"Find", {BytesArg("\xE9\xE9")})), 0);
  EXPECT_EQ(LongOf(Method(one.get(), L"Find", {BytesArg("\xE9")})), 1);
  EXPECT_EQ(LongOf(Method(one.get(), L"FindRev", {BytesArg("\xE9")})), 1);
}

TEST_F(Slices, SearchBytesDirectly) {
  IByteArrayInternal* object = nullptr;
  ASSERT_EQ(CreateByteArrayObject(&object), S_OK);
  // Attach hands the reference from CreateByteArrayObject to owner, which releases it when the
  // test ends.
  ComPtr<IByteArrayInternal> owner = ComPtr<IByteArrayInternal>::Attach(object);
  const BYTE data[] = {1, 2, 0, 1, 2, 0};
  ASSERT_EQ(object->ReplaceContents(data, 6), S_OK);
  UniqueVariant what;
  V_VT(what.get()) = VT_ARRAY | VT_UI1;
  V_ARRAY(what.get()) = MakeBytes({2, 0});
  LONG result = -1;
  ASSERT_EQ(object->SearchBytes(*what.get(), 1, &result, SearchDirection::Forwards), S_OK);
  EXPECT_EQ(result, 2);
  // In 1 2 0 1 2 0 the needle 2 0 occurs at 2 and 5; backwards from 1, every position is allowed,
  // so the later one wins.
  ASSERT_EQ(object->SearchBytes(*what.get(), 1, &result, SearchDirection::Backwards), S_OK);
  EXPECT_EQ(result, 5);
  // Backwards from 3, a match may begin at 6 - 3 + 1 = 4 at most, which rules out 5 and leaves 2.
  ASSERT_EQ(object->SearchBytes(*what.get(), 3, &result, SearchDirection::Backwards), S_OK);
  EXPECT_EQ(result, 2);
  // A rejected needle leaves the result as it was.
  VARIANT number;
  V_VT(&number) = VT_I4;
  V_I4(&number) = 7;
  result = 42;
  // The direct call rejects a VT_I4 needle with the same code Find gives through late binding.
  EXPECT_EQ(object->SearchBytes(number, 1, &result, SearchDirection::Forwards), LibCode(VT_I4));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(object->SearchBytes(*what.get(), 1, nullptr, SearchDirection::Forwards), E_POINTER);
}

}  // namespace
}  // namespace corvane::test

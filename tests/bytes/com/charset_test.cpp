// CodePage and CharSet: numbers, character-set names and the stored value.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include "bytes/charset.h"

#include <vector>

#include "bytes/bytearray.h"
#include "bytes/com/bytes_helpers.h"

namespace corvane::test {
namespace {

// The description that every refused CharSet put must report; RejectedValuesChangeNothing checks
// it for each case.
constexpr wchar_t kUnknownCharSet[] = L"Unknown character set.";

// Each test gets a fresh ByteArray that it reaches through late binding, so no CharSet or CodePage
// carries over from one test to the next.
class CharSet : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    object_ = CreateRegisteredByteArray();
    // A fatal failure in SetUp stops the test body from running, so no test can reach a null
    // object_.
    ASSERT_TRUE(object_);
  }
  // Reads CodePage through IDispatch and reduces the returned variant to a LONG for plain
  // comparison.
  LONG CodePage() { return LongOf(Get(object_.get(), L"CodePage")); }
  ComPtr<IDispatch> object_;
};

// Converts a double to VT_DECIMAL in place so that the put receives a decimal; for example,
// Decimal(28591.5) must resolve to 28592 and still read back as 28591.5.
Arg Decimal(double d) {
  Arg a(d);
  VariantChangeType(&a.v, &a.v, 0, VT_DECIMAL);
  return a;
}
// Starts from a VT_I4 and converts it to vt in place, which gives the table a VT_UI1 200, a VT_UI4
// 65000 and a VT_CY 1252.
Arg Typed(VARTYPE vt, LONG value) {
  Arg a(static_cast<int>(value));
  VariantChangeType(&a.v, &a.v, 0, vt);
  return a;
}

// A new object has code page 0, and its CharSet reads back as a VT_I4 0, not as an empty variant.
TEST_F(CharSet, NewObject) {
  EXPECT_EQ(CodePage(), 0);
  CallResult r = Get(object_.get(), L"CharSet");
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(V_VT(r.value.get()), VT_I4);
  EXPECT_EQ(V_I4(r.value.get()), 0);
}

TEST_F(CharSet, AcceptedValuesSetTheCodePageAndAreKeptAsGiven) {
  // Fractions round half to even: 1251.5 gives 1252, 1250.5 gives 1250, -0.5 gives 0 and the
  // decimal 28591.5 gives 28592. Numbers such as 99999 and -3 are taken as they stand.
  const struct {
    Arg value;
    LONG codePage;
  } cases[] = {
      {L"UTF-8", 65001},
      {L"ISO-8859-2", 28592},
      {L"latin2", 28592},
      {L"latin5", 1254},
      {L"l5", 28595},
      {L"iso-8859-9", 28599},
      {L"csiso", 28591},
      {L"cp500", 775},
      {L"x-ansi", 1252},
      {L"us", 1252},
      {L"euc-kr", 51949},
      {L"ks_c_5601-1987", 949},
      {L"_iso-2022-jp$SIO", 50222},
      {L"437", 437},
      {1250, 1250},
      {1251.5, 1252},
      {1250.5, 1250},
      {-0.5, 0},
      {false, 0},
      {99999, 99999},
      {-3, -3},
      {static_cast<short>(866), 866},
      {Typed(VT_UI1, 200), 200},
      {Typed(VT_UI4, 65000), 65000},
      {Typed(VT_CY, 1252), 1252},
      {Decimal(28591.5), 28592},
  };
  for (const auto& c : cases) {
    // The rows carry no label, so a failure is traced by its expected code page.
    SCOPED_TRACE(c.codePage);
    ASSERT_EQ(Put(object_.get(), L"CharSet", {c.value}).hr, S_OK);
    EXPECT_EQ(CodePage(), c.codePage);
    CallResult back = Get(object_.get(), L"CharSet");
    ASSERT_EQ(back.hr, S_OK);
    // The stored value keeps the type it was given: a string stays VT_BSTR, a VT_UI1 stays VT_UI1
    // and a decimal stays a decimal.
    EXPECT_EQ(V_VT(back.value.get()), V_VT(&c.value.v));
    // Works on copies so that the text conversions below change neither the case table nor the
    // returned value.
    Arg given(c.value), kept(*back.value.get());
    ASSERT_EQ(VariantChangeType(&given.v, &given.v, 0, VT_BSTR), S_OK);
    ASSERT_EQ(VariantChangeType(&kept.v, &kept.v, 0, VT_BSTR), S_OK);
    // Comparing as text covers every type and shows that the given value is kept, not the resolved
    // page: the decimal 28591.5 comes back as 28591.5, not 28592.
    EXPECT_EQ(Bstr(&kept.v), Bstr(&given.v));
  }
}

TEST_F(CharSet, RejectedValuesChangeNothing) {
  // Three bytes that spell "utf" are refused, because an array is never read as a name.
  SAFEARRAY* bytes = MakeBytes({'u', 't', 'f'});
  // A date is refused even though its value is a whole number.
  Arg date(36525.0);
  V_VT(&date.v) = VT_DATE;
  // A VT_BSTR holding a null pointer, which is a different case from the empty string L"" in the
  // table.
  Arg nullString;
  V_VT(&nullString.v) = VT_BSTR;
  V_BSTR(&nullString.v) = nullptr;
  // A name followed by a NUL (and more text): the whole text is no name.
  Arg nulInside, nulLast;
  V_VT(&nulInside.v) = V_VT(&nulLast.v) = VT_BSTR;
  // The length counts the NUL so that the BSTR keeps it: 13 is 5 for "utf-8", 1 for the NUL and 7
  // for "garbage".
  V_BSTR(&nulInside.v) = SysAllocStringLen(L"utf-8\0garbage", 13);
  V_BSTR(&nulLast.v) = SysAllocStringLen(L"utf-8\0", 6);
  // The refused values include digits as text, "utf8" without its hyphen, names padded with a
  // space, -1 and -2 (which CodePage accepts in a later test), true, 1e10 outside the 32-bit
  // range, and a short -1.
  const Arg cases[] = {
      L"1250",
      L"utf8",
      L" utf-8",
      L"utf-8 ",
      L"",
      L"koi8-r2",
      Arg(),
      Arg::Null(),
      -1,
      -2,
      true,
      1e10,
      static_cast<short>(-1),
      Arg::Array(bytes),
      date,
      nullString,
      nulInside,
      nulLast,
  };
  // Sets a known state first; after each refusal, code page 20866 and the text "koi8-r" must both
  // still be in place.
  ASSERT_EQ(Put(object_.get(), L"CharSet", {L"koi8-r"}).hr, S_OK);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    SCOPED_TRACE(i);
    ExpectError(Put(object_.get(), L"CharSet", {cases[i]}), E_INVALIDARG, kUnknownCharSet);
    EXPECT_EQ(CodePage(), 20866);
    CallResult back = Get(object_.get(), L"CharSet");
    EXPECT_EQ(Bstr(back.value.get()), L"koi8-r");
  }
  // A value above the 32-bit signed range resolves to nothing.
  VARIANT big;
  V_VT(&big) = VT_UI4;
  // Both values are above 0x7FFFFFFF; 0xFFFFFFFF must not wrap around to -1.
  const ULONG unsignedValues[] = {0x80000000u, 0xFFFFFFFFu};
  for (ULONG u : unsignedValues) {
    V_UI4(&big) = u;
    ExpectError(Put(object_.get(), L"CharSet", {Arg(big)}), E_INVALIDARG, kUnknownCharSet);
    EXPECT_EQ(CodePage(), 20866);
  }
}

// A CodePage put changes only the code page, and CharSet keeps "utf-8". CodePage also takes -1 and
// -2, which CharSet refuses.
TEST_F(CharSet, CodePageIsIndependentOfTheStoredValue) {
  ASSERT_EQ(Put(object_.get(), L"CharSet", {L"utf-8"}).hr, S_OK);
  ASSERT_EQ(Put(object_.get(), L"CodePage", {1250}).hr, S_OK);
  EXPECT_EQ(CodePage(), 1250);
  EXPECT_EQ(Bstr(Get(object_.get(), L"CharSet").value.get()), L"utf-8");
  ASSERT_EQ(Put(object_.get(), L"CodePage", {-1}).hr, S_OK);
  EXPECT_EQ(CodePage(), -1);
  ASSERT_EQ(Put(object_.get(), L"CodePage", {-2}).hr, S_OK);
  EXPECT_EQ(CodePage(), -2);
}

TEST_F(CharSet, ReferencesAreFollowedAndNotKept) {
  UniqueVariant target;
  V_VT(target.get()) = VT_BSTR;
  V_BSTR(target.get()) = SysAllocString(L"koi8-r");
  // The put reads through the reference and keeps its own copy of the target's string, so
  // resetting the target below leaves the stored value intact.
  ASSERT_EQ(Put(object_.get(), L"CharSet", {Arg::Ref(target.get())}).hr, S_OK);
  EXPECT_EQ(CodePage(), 20866);
  target.reset();  // the script's variable is gone
  CallResult back = Get(object_.get(), L"CharSet");
  EXPECT_EQ(V_VT(back.value.get()), VT_BSTR);
  EXPECT_EQ(Bstr(back.value.get()), L"koi8-r");

  // Called directly: a reference to a reference to a variant, and a string
  // held by reference, are both stored as plain strings.
  ComPtr<IByteArray> direct = Direct(object_.get());
  ASSERT_TRUE(direct);
  UniqueBstr name(SysAllocString(L"ibm866"));
  VARIANT inner, outer;
  V_VT(&inner) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&inner) = name.address();
  V_VT(&outer) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&outer) = &inner;
  ASSERT_EQ(direct->put_CharSet(outer), S_OK);
  // Freeing the string after the put shows that the stored CharSet does not point into it.
  name.reset();
  LONG cp = 0;
  direct->get_CodePage(&cp);
  EXPECT_EQ(cp, 866);
  UniqueVariant stored;
  ASSERT_EQ(direct->get_CharSet(stored.get()), S_OK);
  EXPECT_EQ(Bstr(stored.get()), L"ibm866");
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(direct->get_CharSet(nullptr), E_POINTER);

  // A number held by reference is looked up by its text, which is no name.
  LONG number = 1250;
  VARIANT byRef;
  V_VT(&byRef) = VT_BYREF | VT_I4;
  V_I4REF(&byRef) = &number;
  // The refusal leaves the code page at 866 from the earlier "ibm866".
  EXPECT_EQ(direct->put_CharSet(byRef), E_INVALIDARG);
  direct->get_CodePage(&cp);
  EXPECT_EQ(cp, 866);
}

// The lookup functions are called directly with a fallback of 7, which is returned when nothing
// resolves. For example, -2 and "nope" give 7, while -1 and true both give -1, 1.5 rounds to 2 and
// "KOI8-U" matches in upper case.
TEST_F(CharSet, ResolutionFallbacks) {
  const struct {
    Arg value;
    LONG expected;
  } cases[] = {
      {-2, 7}, {-1, -1}, {true, -1}, {L"nope", 7}, {Arg(), 7}, {L"KOI8-U", 21866}, {1.5, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageFromCharSet(&c.value.v, 7), c.expected);
  // The whole text is the name: "utf-8" followed by a NUL (and more text) is
  // none.
  for (const UINT length : {6u, 7u}) {
    UniqueBstr withNul(SysAllocStringLen(L"utf-8\0x", length));
    EXPECT_EQ(CodePageFromName(withNul.get(), 7), 7) << length;
  }
}

// Text through code pages that Wine supports: expected bytes from the
// character sets' own tables.
TEST_F(CharSet, StringsConvertThroughTheChosenCodePage) {
  const struct {
    const wchar_t* charSet;
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {L"utf-8", L"\u00e9", "\xC3\xA9"},
      {L"koi8-r", L"\u0416", "\xF6"},
      {L"windows-1251", L"\u0416", "\xC6"},
      {L"cp866", L"\u0416", "\x86"},
      {L"iso-8859-2", L"\u0141", "\xA3"},
      {L"shift_jis", L"\u3042", "\x82\xA0"},
      {L"iso-8859-15", L"\u20AC", "\xA4"},
      {L"windows-1252", L"\u20AC", "\x80"},
      {L"us-ascii", L"AB", "AB"},
      {L"ibm437", L"\u00e9", "\x82"},
      {L"gb2312", L"\u4e2d", "\xD6\xD0"},
      {L"big5", L"\u4e2d", "\xA4\xA4"},
      {L"ks_c_5601-1987", L"\uac00", "\xB0\xA1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charSet);
    // A fresh object for each row, so that no earlier CharSet or data affects the conversion.
    ComPtr<IDispatch> object = CreateRegisteredByteArray();
    ASSERT_EQ(Put(object.get(), L"CharSet", {c.charSet}).hr, S_OK);
    ASSERT_EQ(Put(object.get(), L"String", {c.text}).hr, S_OK);
    // DataOf yields the raw bytes, so the encoding is compared byte for byte; the next line checks
    // that String decodes the same bytes back to the original text.
    EXPECT_EQ(DataOf(object.get()), c.bytes);
    EXPECT_EQ(Bstr(Get(object.get(), L"String").value.get()), c.text);
  }
}

}  // namespace
}  // namespace corvane::test

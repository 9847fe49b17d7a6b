// Base64String both ways and HexString put through late binding, as script
// hosts call them.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include <string>

#include "bytes/com/bytes_helpers.h"

namespace corvane::test {
namespace {

// Adds nothing to ComTest, so each test here runs with ComTest's setup and teardown.
class TextForms : public ComTest {};

// Gives the result as text only when the late-bound call returned S_OK. A failed Get then shows up
// in EXPECT_EQ as the visible mismatch "<failed>" rather than as a read of the variant.
std::wstring Text(const CallResult& r) { return r.hr == S_OK ? Bstr(r.value.get()) : L"<failed>"; }

// Pseudo-random bytes, the same on every run.
std::string SomeBytes(size_t n) {
  std::string bytes(n, '\0');
  // Each call restarts from this fixed state, so SomeBytes(n) is a prefix of SomeBytes(m) for any
  // n < m, and every run sees the same data.
  uint32_t x = 2463534242u;
  for (char& b : bytes) {
    // Three shift-and-XOR steps advance the 32-bit state once for each byte.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Only the low 8 bits of the state go into the byte.
    b = static_cast<char>(x);
  }
  return bytes;
}

TEST_F(TextForms, Base64BothWaysWithThePublishedVectors) {
  const struct {
    std::string bytes;
    const wchar_t* text;
  } vectors[] = {
      {"", L""},
      {"f", L"Zg=="},
      {"fo", L"Zm8="},
      {"foo", L"Zm9v"},
      {"foob", L"Zm9vYg=="},
      {"fooba", L"Zm9vYmE="},
      {"foobar", L"Zm9vYmFy"},
      {std::string("\xFB\xFF\x00", 3), L"+/8A"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(Text(Get(ByteArrayWith(v.bytes).get(), L"Base64String")), v.text);
    // The object starts with "old" rather than no data, so each put must replace the earlier
    // contents. For the empty vector, that means the put must leave zero bytes, not "old".
    ComPtr<IDispatch> object = ByteArrayWith("old");
    // ASSERT leaves the test at the first refused text, because DataOf would otherwise compare
    // contents the put never wrote.
    ASSERT_EQ(Put(object.get(), L"Base64String", {v.text}).hr, S_OK) << v.text;
    EXPECT_EQ(DataOf(object.get()), v.bytes) << v.text;
  }
}

TEST_F(TextForms, Base64ReadingAcceptsLineBreaksMissingPaddingAndTheUrlSafeAlphabet) {
  const struct {
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {L"Zm9v\r\nYmFy\r\n", "foobar"},
      {L" Zm9v YmE= ", "fooba"},
      {L"Zm9vYg", "foob"},
      {L"-_8A", std::string("\xFB\xFF\x00", 3)},
  };
  for (const auto& c : cases) {
    // A fresh object with no data for each case.
    ComPtr<IDispatch> object = CreateRegisteredByteArray();
    ASSERT_EQ(Put(object.get(), L"Base64String", {c.text}).hr, S_OK) << c.text;
    EXPECT_EQ(DataOf(object.get()), c.bytes) << c.text;
  }
  // Text wrapped into lines of 76 characters, as mail bodies are.
  const std::string bytes = SomeBytes(100000);
  const std::wstring plain = Text(Get(ByteArrayWith(bytes).get(), L"Base64String"));
  std::wstring wrapped;
  // substr clamps the last piece to the characters that are left, so no line is padded.
  for (size_t i = 0; i < plain.size(); i += 76) wrapped += plain.substr(i, 76) + L"\r\n";
  ComPtr<IDispatch> object = CreateRegisteredByteArray();
  ASSERT_EQ(Put(object.get(), L"Base64String", {wrapped.c_str()}).hr, S_OK);
  EXPECT_EQ(DataOf(object.get()), bytes);
  // Length counts bytes after the decode. V_I4 assumes the value comes back as VT_I4.
  EXPECT_EQ(V_I4(Get(object.get(), L"Length").value.get()), 100000);
}

TEST_F(TextForms, HexStringPutReadsEitherCaseWithBlanks) {
  const struct {
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {L"001FA0FF", std::string("\x00\x1F\xA0\xFF", 4)},
      {L"00 1f a0 Ff\r\n", std::string("\x00\x1F\xA0\xFF", 4)},
      {L"", ""},
  };
  for (const auto& c : cases) {
    // An object holding "old" checks that the empty hex text also replaces the contents, leaving
    // zero bytes.
    ComPtr<IDispatch> object = ByteArrayWith("old");
    ASSERT_EQ(Put(object.get(), L"HexString", {c.text}).hr, S_OK) << c.text;
    EXPECT_EQ(DataOf(object.get()), c.bytes) << c.text;
  }
  const std::string bytes = SomeBytes(65537);
  ComPtr<IDispatch> object = CreateRegisteredByteArray();
  // Whatever case and blanks the HexString get writes, the HexString put on another object must
  // read them back to the same 65537 bytes.
  ASSERT_EQ(
      Put(object.get(), L"HexString", {Text(Get(ByteArrayWith(bytes).get(), L"HexString")).c_str()})
          .hr,
      S_OK);
  EXPECT_EQ(DataOf(object.get()), bytes);
}

TEST_F(TextForms, RefusedTextsLeaveTheObjectUnchanged) {
  const struct {
    const wchar_t* member;
    const wchar_t* text;
    const wchar_t* description;
  } cases[] = {
      {L"Base64String", L"Zm9v!mFy",
       L"Invalid Base64 text: the character \"!\" at position 5 is not allowed."},
      {L"Base64String", L"Zm9vYmF\u00e9",
       L"Invalid Base64 text: the character U+00E9 at position 8 is not allowed."},
      {L"Base64String", L"Zm\u0141v",
       L"Invalid Base64 text: the character U+0141 at position 3 is not allowed."},
      {L"Base64String", L"Zg==Zg==",
       L"Invalid Base64 text: the character \"Z\" at position 5 is not allowed."},
      {L"Base64String", L"Zm9vY", L"Invalid Base64 text: a single digit is left over at the end."},
      {L"HexString", L"41 4G",
       L"Invalid hexadecimal text: the character \"G\" at position 5 is not allowed."},
      {L"HexString", L"0x41",
       L"Invalid hexadecimal text: the character \"x\" at position 2 is not allowed."},
      {L"HexString", L"414", L"Invalid hexadecimal text: odd number of digits."},
  };
  for (const auto& c : cases) {
    ComPtr<IDispatch> object = ByteArrayWith("keep");
    // CodePage is set before the refused put so that the check after it can confirm the refusal
    // left this setting alone as well as the data.
    ASSERT_EQ(Put(object.get(), L"CodePage", {65001}).hr, S_OK);
    // Positions in the descriptions are 1-based. "!" sits at index 4 of "Zm9v!mFy" and is reported
    // as position 5, and the "Z" after padding in "Zg==Zg==" likewise becomes position 5.
    ExpectError(Put(object.get(), c.member, {c.text}), E_INVALIDARG, c.description);
    EXPECT_EQ(DataOf(object.get()), "keep") << c.text;
    EXPECT_EQ(V_I4(Get(object.get(), L"CodePage").value.get()), 65001);
    ComPtr<IDispatch> empty = CreateRegisteredByteArray();
    // On an object without data the late-bound put returns DISP_E_EXCEPTION, and the object keeps
    // no data (kNoData) instead of becoming a zero-length array.
    EXPECT_EQ(Put(empty.get(), c.member, {c.text}).hr, DISP_E_EXCEPTION);
    EXPECT_EQ(DataOf(empty.get()), kNoData) << c.text;
  }
}

TEST_F(TextForms, NoDataAndZeroLengthArrays) {
  // Without data: an empty string, as HexString gives.
  CallResult none = Get(CreateRegisteredByteArray().get(), L"Base64String");
  // With no data the Base64String get still succeeds and returns a BSTR of length zero, not an
  // empty variant.
  ASSERT_EQ(none.hr, S_OK);
  EXPECT_EQ(V_VT(none.value.get()), VT_BSTR);
  EXPECT_EQ(SysStringLen(V_BSTR(none.value.get())), 0u);
  // An empty text, or blanks only, gives a zero-length array, as an empty
  // String does.
  for (const wchar_t* member : {L"Base64String", L"HexString"}) {
    // Text made only of blanks and line breaks reads like the empty text.
    for (const wchar_t* text : {L"", L" \r\n"}) {
      ComPtr<IDispatch> object = CreateRegisteredByteArray();
      ASSERT_EQ(Put(object.get(), member, {text}).hr, S_OK);
      CallResult whole = Get(object.get(), L"ByteArray");
      // The whole array comes back as VT_ARRAY | VT_UI1 with no elements. That separates a
      // zero-length array from an object with no data.
      EXPECT_EQ(V_VT(whole.value.get()), VT_ARRAY | VT_UI1) << member;
      EXPECT_EQ(BytesOf(whole.value.get()), "");
      EXPECT_EQ(Text(Get(object.get(), L"Base64String")), L"");
    }
  }
}

TEST_F(TextForms, ARoundTripOfEveryLength) {
  const std::string bytes = SomeBytes(300);
  // n runs 0, 7, 14, ..., 294. Because 7 leaves remainder 1 when divided by 3, the lengths cycle
  // through every remainder mod 3, so one and two padding characters are both exercised.
  for (size_t n = 0; n <= bytes.size(); n += 7) {
    ComPtr<IDispatch> source = ByteArrayWith(bytes.substr(0, n));
    const std::wstring text = Text(Get(source.get(), L"Base64String"));
    // Four characters for each started 3-byte group, padding included. For example, n = 7 gives (9
    // / 3) * 4 = 12.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    ComPtr<IDispatch> target = CreateRegisteredByteArray();
    ASSERT_EQ(Put(target.get(), L"Base64String", {text.c_str()}).hr, S_OK);
    EXPECT_EQ(DataOf(target.get()), bytes.substr(0, n)) << n;
  }
}

}  // namespace
}  // namespace corvane::test

// LogFile settings: defaults, text properties, the unset state, and the
// failures of Open.
#include "logtest.h"

namespace corvane::test {
namespace {

using LogSettings = LogTest;

// Uses EXPECT rather than ASSERT so the helper still returns a value; each failure message names
// the property.
std::wstring Text(IDispatch* o, const wchar_t* name) {
  CallResult r = Get(o, name);
  EXPECT_EQ(r.hr, S_OK) << name;
  EXPECT_EQ(V_VT(r.value.get()), VT_BSTR) << name;
  return Bstr(r.value.get());
}

// Converting to VT_I4 lets booleans and numbers compare alike; for example, a VARIANT_TRUE boolean
// reads as -1.
LONG Long(IDispatch* o, const wchar_t* name) {
  CallResult r = Get(o, name);
  EXPECT_EQ(r.hr, S_OK) << name;
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(VariantChangeType(&v, r.value.get(), 0, VT_I4), S_OK);
  return V_I4(&v);
}

TEST_F(LogSettings, NewObjectDefaults) {
  EXPECT_EQ(Long(log_.get(), L"IsOpen"), 0);
  EXPECT_EQ(Text(log_.get(), L"FileName"), L"");
  EXPECT_EQ(Long(log_.get(), L"LogCounter"), 0);
  EXPECT_EQ(Long(log_.get(), L"LineBegin"), 4);
  EXPECT_EQ(Long(log_.get(), L"Encode"), 1);
  EXPECT_EQ(Long(log_.get(), L"LocalDateTime"), -1);
  EXPECT_EQ(Text(log_.get(), L"FieldSeparator"), L" ");
  // The array separator defaults to the BEL control character, not to a printable one.
  EXPECT_EQ(Text(log_.get(), L"ArraySeparator"), L"\a");
  EXPECT_EQ(Text(log_.get(), L"DateTimeFormat"), L"%Y-%m-%d+%H:%M:%S");
  EXPECT_EQ(Text(log_.get(), L"TemplateFileName"), L"");
  EXPECT_EQ(Text(log_.get(), L"FieldsHeaders"), L"");
  EXPECT_EQ(Text(log_.get(), L"FileBegin"),
            L"#Software: Omnira Corvane log file\r\n#Version: 1.0\r\n#Date: %s\r\n#Fields:%s\r\n");
}

TEST_F(LogSettings, TextPropertiesRoundTripUpToTheFirstNul) {
  const wchar_t* names[] = {L"TemplateFileName", L"DateTimeFormat", L"FieldSeparator",
                            L"ArraySeparator",   L"FieldsHeaders",  L"FileBegin"};
  Arg withNul;
  V_VT(&withNul.v) = VT_BSTR;
  // The BSTR has length 5 with a NUL at index 2, so a text property that stops at the first NUL
  // keeps only "ab".
  V_BSTR(&withNul.v) = SysAllocStringLen(L"ab\0cd", 5);
  for (const wchar_t* name : names) {
    ASSERT_EQ(Put(log_.get(), name, {L"caf\u00e9 | x"}).hr, S_OK) << name;
    EXPECT_EQ(Text(log_.get(), name), L"caf\u00e9 | x") << name;
    // TemplateFileName is skipped here because the code below shows that it refuses the NUL
    // instead of cutting at it.
    if (std::wstring(name) == L"TemplateFileName") continue;  // a name: below
    ASSERT_EQ(Put(log_.get(), name, {withNul}).hr, S_OK) << name;
    EXPECT_EQ(Text(log_.get(), name), L"ab") << name;
  }
  // A file name that holds a NUL would name another file: refused, and the
  // template stays as it was.
  const CallResult refused = Put(log_.get(), L"TemplateFileName", {withNul});
  // The refusal comes back as a dispatch exception, whose scode and source carry the real error.
  EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(refused.scode, E_INVALIDARG);
  EXPECT_EQ(refused.source, L"Corvane.LogFile");
  EXPECT_EQ(Text(log_.get(), L"TemplateFileName"), L"caf\u00e9 | x");
}

TEST_F(LogSettings, NumbersAndBooleansAreStoredUnchanged) {
  // Out-of-range and negative values, such as -1 or 0x7FFF0800 here, are read back exactly as they
  // were put.
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {-1}).hr, S_OK);
  EXPECT_EQ(Long(log_.get(), L"LineBegin"), -1);
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {0x7FFF0800}).hr, S_OK);
  EXPECT_EQ(Long(log_.get(), L"LineBegin"), 0x7FFF0800);
  ASSERT_EQ(Put(log_.get(), L"Encode", {257}).hr, S_OK);
  EXPECT_EQ(Long(log_.get(), L"Encode"), 257);
  ASSERT_EQ(Put(log_.get(), L"LocalDateTime", {false}).hr, S_OK);
  EXPECT_EQ(Long(log_.get(), L"LocalDateTime"), 0);
  // Only the vtable call can pass 5 straight in as a VARIANT_BOOL; the getter then returns that
  // same 5.
  ASSERT_EQ(vt_->put_LocalDateTime(5), S_OK);  // a 16-bit value, kept as it is
  VARIANT_BOOL b = 0;
  ASSERT_EQ(vt_->get_LocalDateTime(&b), S_OK);
  EXPECT_EQ(b, 5);
  ASSERT_EQ(Put(log_.get(), L"LogCounter", {-5}).hr, S_OK);
  EXPECT_EQ(Long(log_.get(), L"LogCounter"), -5);
}

TEST_F(LogSettings, NullStringsMakePropertiesUnset) {
  // Unset separators act as empty ones, an unset FileBegin writes no header
  // and an unset DateTimeFormat leaves the date fields out.
  ASSERT_EQ(vt_->put_FieldSeparator(nullptr), S_OK);
  ASSERT_EQ(vt_->put_ArraySeparator(nullptr), S_OK);
  ASSERT_EQ(vt_->put_FileBegin(nullptr), S_OK);
  ASSERT_EQ(vt_->put_DateTimeFormat(nullptr), S_OK);
  for (const wchar_t* name :
       {L"FieldSeparator", L"ArraySeparator", L"FileBegin", L"DateTimeFormat"}) {
    EXPECT_EQ(Text(log_.get(), name), L"") << name;
  }
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {4 | 8}).hr, S_OK);
  UseTemplate(L"unset.log");
  // A two-element VARIANT array, both elements the integer 1, used to show how arrays print with
  // no array separator.
  SAFEARRAY* inner = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG i = 0;
  VARIANT one;
  V_VT(&one) = VT_I4;
  V_I4(&one) = 1;
  SafeArrayPutElement(inner, &i, &one);
  i = 1;
  SafeArrayPutElement(inner, &i, &one);
  ASSERT_EQ(Method(log_.get(), L"Log", {L"a", Arg::Null(), Arg::Array(inner, VT_VARIANT), L"b"}).hr,
            S_OK);
  // No header, no date field, no separators: counter, values.
  EXPECT_EQ(Contents(), "1a-N[11]b\r\n");
  // Unsetting the template turns the next Open back into the "must be specified" error.
  ASSERT_EQ(vt_->put_TemplateFileName(nullptr), S_OK);
  ExpectError(Method(log_.get(), L"Open"), 0x80040001,
              L"Template for filename must be specified. (property TemplateFileName)");
}

TEST_F(LogSettings, EmptyTextIsNotUnset) {
  ASSERT_EQ(Put(log_.get(), L"DateTimeFormat", {L""}).hr, S_OK);
  ASSERT_EQ(Put(log_.get(), L"FieldSeparator", {L""}).hr, S_OK);
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {4 | 8}).hr, S_OK);
  ASSERT_EQ(Put(log_.get(), L"FileBegin", {L""}).hr, S_OK);
  UseTemplate(L"empty.log");
  ASSERT_EQ(Method(log_.get(), L"Log", {L"x"}).hr, S_OK);
  // The empty format and the empty separator add nothing, so the line is just the counter "1" and
  // the value "x", with no header.
  EXPECT_EQ(Contents(), "1x\r\n");
}

TEST_F(LogSettings, OpenFailures) {
  ExpectError(Method(log_.get(), L"Open"), 0x80040001,
              L"Template for filename must be specified. (property TemplateFileName)");
  // Log and LogLine open the file themselves, so they fail with the same error as Open.
  ExpectError(Method(log_.get(), L"Log", {L"x"}), 0x80040001,
              L"Template for filename must be specified. (property TemplateFileName)");
  ExpectError(Method(log_.get(), L"LogLine", {L"x"}), 0x80040001,
              L"Template for filename must be specified. (property TemplateFileName)");

  ASSERT_EQ(Put(log_.get(), L"TemplateFileName", {L""}).hr, S_OK);
  // An empty template is not unset: it fails later, at the conversion to a name.
  ExpectError(Method(log_.get(), L"Open"), 0x80040001, L"Could not convert Template to FileName");

  // 259 characters fit the 260-byte name, 260 do not.
  const std::wstring prefix = WFolder();
  // For example, a 40-character folder gets 219 'a's, making 259 characters; adding one more gives
  // 260, which with its terminator overflows the 260-byte name.
  const std::wstring fits = prefix + std::wstring(259 - prefix.size(), L'a');
  ASSERT_EQ(Put(log_.get(), L"TemplateFileName", {(fits + L"a").c_str()}).hr, S_OK);
  ExpectError(Method(log_.get(), L"Open"), 0x80040001, L"Could not convert Template to FileName");
  EXPECT_EQ(Long(log_.get(), L"IsOpen"), 0);
  EXPECT_EQ(Text(log_.get(), L"FileName"), L"");
  ASSERT_EQ(Put(log_.get(), L"TemplateFileName", {std::wstring(300, L'x').c_str()}).hr, S_OK);
  ExpectError(Method(log_.get(), L"Open"), 0x80040001, L"Could not convert Template to FileName");

  // A conversion that grows past the limit fails the same way.
  ASSERT_EQ(
      Put(log_.get(), L"TemplateFileName", {(prefix + L"%#c%#c%#c%#c%#c%#c%#c%#c%#c%#c").c_str()})
          .hr,
      S_OK);
  ExpectError(Method(log_.get(), L"Open"), 0x80040001, L"Could not convert Template to FileName");

  // A name that the system refuses: the system's own message and code.
  UseTemplate(L"bad\x01name?.log");
  SetLastError(0);
  // The system is asked first, with the same path, so the expected code and message are whatever
  // this file system gives for that name.
  const HANDLE refused = CreateFileA((Folder() + "bad\x01name?.log").c_str(), GENERIC_WRITE, 0,
                                     nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_EQ(refused, INVALID_HANDLE_VALUE);
  const DWORD refusal = GetLastError();
  CallResult r = Method(log_.get(), L"Open");
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  // The scode wraps the system's error code as an HRESULT, and the description is that code's
  // system message.
  EXPECT_EQ(r.scode, HRESULT_FROM_WIN32(refusal)) << std::hex << r.scode;
  EXPECT_EQ(r.description, SystemMessage(refusal));
  EXPECT_EQ(Long(log_.get(), L"IsOpen"), 0);
  EXPECT_EQ(Text(log_.get(), L"FileName"), L"");

  // The name fits exactly: the open gets past the expansion.
  ASSERT_EQ(Put(log_.get(), L"TemplateFileName", {fits.c_str()}).hr, S_OK);
  CallResult longest = Method(log_.get(), L"Open");
  EXPECT_EQ(longest.hr, S_OK) << longest.description;
  EXPECT_NE(Long(log_.get(), L"IsOpen"), 0);
  // FileName reports the exact expanded name after a successful open.
  EXPECT_EQ(Text(log_.get(), L"FileName"), fits);
  EXPECT_EQ(Method(log_.get(), L"Close").hr, S_OK);
  EXPECT_NE(GetFileAttributesW(fits.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(fits.c_str());
}

TEST_F(LogSettings, SharingViolationIsReportedWithTheSystemMessage) {
  const std::string path = Folder() + "locked.log";
  UniqueHandle locked(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(locked);
  UseTemplate(L"locked.log");
  // The file is held open with no sharing, so the object's open fails with the system's
  // sharing-violation code and message.
  ExpectError(Method(log_.get(), L"Log", {L"x"}), 0x80070020, SystemMessage(32));
  EXPECT_EQ(Long(log_.get(), L"IsOpen"), 0);
  // A failed open counts no line.
  EXPECT_EQ(Long(log_.get(), L"LogCounter"), 0);
  locked.reset();
  ASSERT_EQ(Method(log_.get(), L"Log", {L"x"}).hr, S_OK);
  // The file already existed, though empty, so opening it adds no header.
  EXPECT_EQ(Contents(), "2004-05-03+09:07:05 x\r\n");  // opened existing: no header
}

TEST_F(LogSettings, OutOfMemoryForTheNameOrTheLineWritesNothing) {
  UseTemplate(L"oom.log");
  // The 260-byte file name cannot be had.
  log::SetAllocationFailerForTest([](size_t bytes) { return bytes == 260; });
  // The failed allocation leaves the object closed.
  EXPECT_EQ(vt_->Open(), E_OUTOFMEMORY);
  VARIANT_BOOL open = -1;
  ASSERT_EQ(vt_->get_IsOpen(&open), S_OK);
  EXPECT_EQ(open, VARIANT_FALSE);
  log::SetAllocationFailerForTest(nullptr);
  ASSERT_EQ(vt_->Open(), S_OK);
  const std::string header = Contents();
  // The line's buffer cannot be had.
  log::SetAllocationFailerForTest([](size_t bytes) { return bytes == 256; });
  const UniqueBstr line(SysAllocString(L"lost"));
  EXPECT_EQ(vt_->LogLine(line.get()), E_OUTOFMEMORY);
  // A long value's conversion buffer cannot be had.
  log::SetAllocationFailerForTest([](size_t bytes) { return bytes == 1000; });
  std::wstring big(1000, L'x');
  const UniqueBstr bigLine(SysAllocString(big.c_str()));
  EXPECT_EQ(vt_->LogLine(bigLine.get()), E_OUTOFMEMORY);
  // Neither refused line reached the file: it still holds just the header.
  EXPECT_EQ(Contents(), header);
  // A text property's copy cannot be had: the system's out-of-memory error.
  log::SetAllocationFailerForTest([](size_t bytes) { return bytes == 4; });
  const UniqueBstr sep(SysAllocString(L"abc"));
  EXPECT_EQ(vt_->put_FieldSeparator(sep.get()), static_cast<HRESULT>(0x80070008));
  log::SetAllocationFailerForTest(nullptr);
  UniqueBstr now;
  ASSERT_EQ(vt_->get_FieldSeparator(now.put()), S_OK);
  // A failed copy leaves the property empty, not at its earlier " ", which is why the next line
  // has no space before "lost".
  EXPECT_STREQ(now.get(), L"");
  EXPECT_EQ(vt_->LogLine(line.get()), S_OK);
  EXPECT_EQ(Contents(), header + "2004-05-03+09:07:05lost\r\n");
}

}  // namespace
}  // namespace corvane::test

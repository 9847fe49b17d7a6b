// LogFile files: names from the template, folders, the header of a new
// file, appending, closing and reopening, and the daily rollover.
#include "logtest.h"

namespace corvane::test {
namespace {

using LogFiles = LogTest;

// Reads the FileName property through IDispatch and copies its BSTR into a wide string, so an
// empty or absent name compares equal to L"".
std::wstring FileName(IDispatch* o) { return Bstr(Get(o, L"FileName").value.get()); }
// Any nonzero VARIANT_BOOL counts as open, so the check does not depend on VARIANT_TRUE being
// exactly -1.
bool IsOpen(IDispatch* o) { return V_BOOL(Get(o, L"IsOpen").value.get()) != 0; }

TEST_F(LogFiles, MissingFoldersAreMadeAndTheNewFileGetsTheHeader) {
  // With the fixture's clock at 2004-05-03, %y%m%d expands to 040503, so the file is ex040503.log
  // inside two folders that do not exist yet.
  UseTemplate(L"logs\\a\\b\\ex%y%m%d.log");
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  EXPECT_TRUE(IsOpen(log_.get()));
  // The narrow path is widened one char at a time, which matches only while the folder path is
  // plain ASCII.
  const std::string name = Folder() + "logs\\a\\b\\ex040503.log";
  EXPECT_EQ(FileName(log_.get()), std::wstring(name.begin(), name.end()));
  // Only the outer folder is checked here, because opening the file already required the inner
  // one.
  EXPECT_TRUE(Exists(Folder() + "logs\\a"));
  // Log puts a plus sign for the space in "/a b.asp", writes 50 as a number and writes "-" for the
  // empty string.
  ASSERT_EQ(Method(log_.get(), L"Log", {L"GET", L"/a b.asp", 50, L""}).hr, S_OK);
  // LogLine encodes the text's own '+' as %2B and '%' as %25, and turns the space into '+'.
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"a+b 100%"}).hr, S_OK);
  EXPECT_EQ(ReadFile(name), DefaultHeader("2004-05-03+09:07:05", " datetime") +
                                "2004-05-03+09:07:05 GET /a+b.asp 50 -\r\n"
                                "2004-05-03+09:07:05 a%2Bb+100%25\r\n");
}

TEST_F(LogFiles, ForwardSlashesAndExistingFoldersToo) {
  // The first folder exists beforehand, so making folders must skip an existing one and still
  // create y.
  ASSERT_TRUE(CreateDirectoryA((Folder() + "x").c_str(), nullptr));
  UseTemplate(L"x/y/z.log");
  // LogLine on a closed object opens the file itself, and the header comes with it.
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"one"}).hr, S_OK);
  EXPECT_EQ(ReadFile(Folder() + "x\\y\\z.log"),
            DefaultHeader("2004-05-03+09:07:05", " datetime") + "2004-05-03+09:07:05 one\r\n");
}

// Every folder after the name's root is made, whatever kind of root the
// name has; a relative name has none, so its first folder is made too,
// however short.
TEST_F(LogFiles, FoldersAfterTheRootOfEveryKindOfName) {
  // The test's folder is the current one while the test runs.
  struct CurrentFolder {
    // The destructor restores this folder even when an ASSERT leaves the test early.
    char saved[MAX_PATH] = "";
    ~CurrentFolder() { SetCurrentDirectoryA(saved); }
  } current;
  // GetCurrentDirectoryA returns 0 on failure, and a zero here would leave saved empty for the
  // restore.
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, current.saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(Folder().c_str()));
  const std::string drive = Folder().substr(0, 2);  // "C:"
  const std::string rooted = Folder().substr(2);    // from the current drive's root
  const std::string local = "\\\\?\\" + Folder();   // the same folder, as a local device path
  // name is the template, and file is where the file must then appear under Folder(), with the
  // root part stripped.
  struct Case {
    std::string name, file;
  } cases[] = {
      {"h3\\x\\t.log", "h3\\x\\t.log"},        {"a\\t.log", "a\\t.log"},
      {"h3x\\x\\t.log", "h3x\\x\\t.log"},      {drive + "d\\y\\t.log", "d\\y\\t.log"},
      {rooted + "r\\z\\t.log", "r\\z\\t.log"}, {local + "l\\w\\t.log", "l\\w\\t.log"},
  };
  // Each Put of a new template closes the previous case's file, so every case opens its own file.
  for (const Case& c : cases) {
    const std::wstring name(c.name.begin(), c.name.end());
    ASSERT_EQ(Put(log_.get(), L"TemplateFileName", {name.c_str()}).hr, S_OK);
    EXPECT_EQ(Method(log_.get(), L"LogLine", {L"x"}).hr, S_OK) << c.name;
    EXPECT_TRUE(Exists(Folder() + c.file)) << c.name;
  }
  // Closes the last case's file before the current folder is put back.
  ASSERT_EQ(Method(log_.get(), L"Close").hr, S_OK);
}

// A full volume may store part of a line and report success: the object
// compares what was stored with the line and fails the call, with the
// system's disk-full error and message; a failing write gives its own.
BOOL HalfWrite(HANDLE file, const void* data, DWORD size, DWORD* written) {
  // Writes only half the bytes but returns WriteFile's own success, so the call succeeds while
  // written falls short of size.
  return WriteFile(file, data, size / 2, written, nullptr);
}
// Fails outright with zero bytes, so the object must take the error from GetLastError, here
// ERROR_HANDLE_DISK_FULL (0x27).
BOOL RefusedWrite(HANDLE, const void*, DWORD, DWORD* written) {
  *written = 0;
  SetLastError(ERROR_HANDLE_DISK_FULL);
  return FALSE;
}

TEST_F(LogFiles, AWriteThatStoresLessThanTheLineFails) {
  // An empty FileBegin means no header, so the opening write is just the first line.
  ASSERT_EQ(Put(log_.get(), L"FileBegin", {L""}).hr, S_OK);
  UseTemplate(L"full.log");
  // The first line goes through the real write, so the file is already open before the hooks go
  // in.
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"first"}).hr, S_OK);
  // At 3000 characters, half the line's bytes is plainly short of the whole line.
  const std::wstring big(3000, L'b');
  log::SetFileWriteForTest(&HalfWrite);
  // A short write is reported as 0x80070070 (ERROR_DISK_FULL as an HRESULT) together with the
  // system's text for 0x70.
  ExpectError(Method(log_.get(), L"LogLine", {big.c_str()}), 0x80070070, SystemMessage(0x70));
  const UniqueBstr line(SysAllocString(big.c_str()));
  // Through the vtable the same failure comes back as the plain HRESULT, with no exception info.
  EXPECT_EQ(vt_->LogLine(line.get()), static_cast<HRESULT>(0x80070070));
  ExpectError(Method(log_.get(), L"Log", {L"a", 1}), 0x80070070, SystemMessage(0x70));
  log::SetFileWriteForTest(&RefusedWrite);
  // The refusal's own error, 0x27, comes through instead of the disk-full code.
  ExpectError(Method(log_.get(), L"LogLine", {L"x"}), 0x80070027, SystemMessage(0x27));
  // nullptr puts the real write back.
  log::SetFileWriteForTest(nullptr);
  EXPECT_TRUE(IsOpen(log_.get()));
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"last"}).hr, S_OK);
  // Every call counts, failed ones included: first, three short writes, one refused write and last
  // make 6.
  EXPECT_EQ(V_I4(Get(log_.get(), L"LogCounter").value.get()), 6);
}

TEST_F(LogFiles, AnExistingFileIsAppendedToWithoutHeader) {
  const std::string path = Folder() + "old.log";
  // A file that already exists before the open is appended to.
  ASSERT_TRUE(WriteRaw(path, "earlier\r\n"));
  UseTemplate(L"old.log");
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"later"}).hr, S_OK);
  // No header is prepended, and the new line follows the old text directly.
  EXPECT_EQ(ReadFile(path), "earlier\r\n2004-05-03+09:07:05 later\r\n");
  // An empty existing file gets no header either.
  const std::string empty = Folder() + "empty.log";
  // An existing file of zero bytes is still an existing file, so it gets no header.
  ASSERT_TRUE(WriteRaw(empty, ""));
  UseTemplate(L"empty.log");
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"x"}).hr, S_OK);
  EXPECT_EQ(ReadFile(empty), "2004-05-03+09:07:05 x\r\n");
}

// FileBegin's first %s takes the date and the second takes the field names, first those from the
// LineBegin bits, then FieldsHeaders. Any further directives stay literal, as the "%s|%s|%s|%d"
// case shows.
TEST_F(LogFiles, HeaderVariants) {
  struct Case {
    const wchar_t* fileBegin;
    int lineBegin;
    const wchar_t* fieldsHeaders;
    std::string header;
  } cases[] = {
      {L"no directives\r\n", 4, nullptr, "no directives\r\n"},
      {L"#Date: %s\r\n", 4, nullptr, "#Date: 2004-05-03+09:07:05\r\n"},
      {L"#Fields:%s%s\r\n", 4 | 8, L"c-ip cs-uri",
       "#Fields:2004-05-03+09:07:05 datetime counter c-ip cs-uri\r\n"},
      {L"#Fields:%s%s\r\n", 0, L"c-ip cs-uri", "#Fields:2004-05-03+09:07:05 c-ip cs-uri\r\n"},
      {L"%s|%s|%s|%d\r\n", 8, nullptr, "2004-05-03+09:07:05| counter|%s|%d\r\n"},
      {L"#F:%s%s\r\n", -1, nullptr,
       "#F:2004-05-03+09:07:05 date datetime time counter tickcount milisecond microsecond "
       "perfcount process process-kerneltime process-usertime thread thread-kerneltime "
       "thread-usertime\r\n"},
  };
  // A fresh name per case matters, since an existing file would be appended to without a header.
  int n = 0;
  for (const Case& c : cases) {
    // A new object per case keeps the previous case's settings from carrying over.
    MakeObject();
    ASSERT_EQ(Put(log_.get(), L"FileBegin", {c.fileBegin}).hr, S_OK);
    ASSERT_EQ(Put(log_.get(), L"LineBegin", {c.lineBegin}).hr, S_OK);
    if (c.fieldsHeaders) {
      ASSERT_EQ(Put(log_.get(), L"FieldsHeaders", {c.fieldsHeaders}).hr, S_OK);
    }
    const std::wstring name = L"h" + std::to_wstring(n++) + L".log";
    UseTemplate(name);
    ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
    // n has already been incremented, so a failing case is reported by its 1-based position.
    EXPECT_EQ(Contents(), c.header) << n;
  }
}

TEST_F(LogFiles, HeaderDateFollowsTheFormatAndItsLimits) {
  // %#d drops the leading zero, so May 3 prints as "3".
  ASSERT_EQ(Put(log_.get(), L"DateTimeFormat", {L"%A %#d %B %Y"}).hr, S_OK);
  UseTemplate(L"d1.log");
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  EXPECT_EQ(Contents(), DefaultHeader("Monday 3 May 2004", " datetime"));
  // More than 31 characters: the date adds nothing.
  ASSERT_EQ(Put(log_.get(), L"DateTimeFormat", {L"%A, %B %d, %Y at %H:%M:%S"}).hr, S_OK);
  UseTemplate(L"d2.log");
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  // Only the date is lost; the field names still follow.
  EXPECT_EQ(Contents(), DefaultHeader("", " datetime"));
  // A null format behaves like a date that is too long: the header keeps its names and loses the
  // date.
  ASSERT_EQ(vt_->put_DateTimeFormat(nullptr), S_OK);
  UseTemplate(L"d3.log");
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  EXPECT_EQ(Contents(), DefaultHeader("", " datetime"));
}

TEST_F(LogFiles, NoHeaderForAnEmptyOrUnsetFileBegin) {
  ASSERT_EQ(Put(log_.get(), L"FileBegin", {L""}).hr, S_OK);
  UseTemplate(L"n1.log");
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"x"}).hr, S_OK);
  EXPECT_EQ(Contents(), "2004-05-03+09:07:05 x\r\n");
  // A null FileBegin, like an empty one, writes no header.
  ASSERT_EQ(vt_->put_FileBegin(nullptr), S_OK);
  UseTemplate(L"n2.log");
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"y"}).hr, S_OK);
  EXPECT_EQ(Contents(), "2004-05-03+09:07:05 y\r\n");
}

TEST_F(LogFiles, CloseAndTemplatePutCloseAndTheNextLineReopens) {
  UseTemplate(L"c.log");
  // Bit 8 alone puts only the counter at the start of each line.
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {8}).hr, S_OK);
  // Close on a file that was never opened still returns S_OK.
  EXPECT_EQ(Method(log_.get(), L"Close").hr, S_OK);  // closed already: fine
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"a"}).hr, S_OK);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"b"}).hr, S_OK);
  ASSERT_EQ(Method(log_.get(), L"Close").hr, S_OK);
  EXPECT_FALSE(IsOpen(log_.get()));
  // Closing also clears FileName.
  EXPECT_EQ(FileName(log_.get()), L"");
  EXPECT_EQ(V_I4(Get(log_.get(), L"LogCounter").value.get()), 2);  // Close keeps the counter
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"c"}).hr, S_OK);      // reopens: counter restarts
  EXPECT_TRUE(IsOpen(log_.get()));
  // Putting the template again closes the file even when the text is unchanged.
  UseTemplate(L"c.log");  // the same text still closes
  EXPECT_FALSE(IsOpen(log_.get()));
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"d"}).hr, S_OK);
  // Open on an open object reopens the file and sets the counter back, so e is numbered 1 again.
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);  // Open on an open object starts over
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"e"}).hr, S_OK);
  // The file holds one header, because each reopen found c.log already there and appended to it.
  EXPECT_EQ(Contents(), DefaultHeader("2004-05-03+09:07:05", " counter") +
                            "1 a\r\n2 b\r\n1 c\r\n1 d\r\n1 e\r\n");
}

TEST_F(LogFiles, ADayChangeStartsANewFileWithHeaderAndContinuesTheCount) {
  // Bits 4 and 8 give datetime then counter, as the header's names show.
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {4 | 8}).hr, S_OK);
  UseTemplate(L"ex%y%m%d.log");
  SetTime(2004, 5, 3, 23, 59, 59);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"first"}).hr, S_OK);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"second"}).hr, S_OK);
  // One second past midnight changes the date, so the next line's name is ex040504.log.
  SetTime(2004, 5, 4, 0, 0, 1);
  // The line that finds the new day gets the next number, 3, and starts the new file with a
  // header. The count then restarts, so fourth is 1.
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"third"}).hr, S_OK);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"fourth"}).hr, S_OK);
  EXPECT_EQ(ReadFile(Folder() + "ex040503.log"),
            DefaultHeader("2004-05-03+23:59:59", " datetime counter") +
                "2004-05-03+23:59:59 1 first\r\n2004-05-03+23:59:59 2 second\r\n");
  EXPECT_EQ(ReadFile(Folder() + "ex040504.log"),
            DefaultHeader("2004-05-04+00:00:01", " datetime counter") +
                "2004-05-04+00:00:01 3 third\r\n2004-05-04+00:00:01 1 fourth\r\n");
}

TEST_F(LogFiles, AFailedReopenAfterADayChangeLosesThatLineOnly) {
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {8}).hr, S_OK);
  ASSERT_EQ(Put(log_.get(), L"FileBegin", {L""}).hr, S_OK);
  // %d gives d03.log today and d04.log after the day change.
  UseTemplate(L"d%d.log");
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"a"}).hr, S_OK);
  // The next day's name is taken by a folder.
  ASSERT_TRUE(CreateDirectoryA((Folder() + "d04.log").c_str(), nullptr));
  SetTime(2004, 5, 4, 0, 0, 1);
  // The new day's open fails because a folder has that name, and the line goes with it.
  CallResult r = Method(log_.get(), L"LogLine", {L"lost"});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  // Only the Win32 facility is fixed; which system error a folder gives is the system's, so the
  // message is checked against that same code.
  EXPECT_EQ(r.scode & 0xFFFF0000, static_cast<HRESULT>(0x80070000)) << std::hex << r.scode;
  EXPECT_EQ(r.description, SystemMessage(r.scode & 0xFFFF));
  EXPECT_FALSE(IsOpen(log_.get()));
  // The lost line still counts: a is 1 and lost is 2.
  EXPECT_EQ(V_I4(Get(log_.get(), L"LogCounter").value.get()), 2);  // the lost line counted
  ASSERT_TRUE(RemoveDirectoryA((Folder() + "d04.log").c_str()));
  // With the folder gone, the next line opens d04.log and the counter starts at 1.
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"b"}).hr, S_OK);
  EXPECT_EQ(ReadFile(Folder() + "d03.log"), "1 a\r\n");
  EXPECT_EQ(ReadFile(Folder() + "d04.log"), "1 b\r\n");
}

TEST_F(LogFiles, TheWholeDateIsCompared) {
  // The same day of the month, a month later, with nothing in between.
  UseTemplate(L"m%m.log");
  // LineBegin 0 leaves only the text, so each line is just the value.
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {0}).hr, S_OK);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"may"}).hr, S_OK);
  // Day 3 again but a month later: the month differs, so a new file begins.
  SetTime(2004, 6, 3, 9, 7, 5);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"june"}).hr, S_OK);
  // Same month number a year on: the date differs, so the file is reopened, but m06.log already
  // exists and gets no second header.
  SetTime(2005, 6, 3, 9, 7, 5);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"next june"}).hr, S_OK);
  EXPECT_EQ(ReadFile(Folder() + "m05.log"), DefaultHeader("2004-05-03+09:07:05", "") + "may\r\n");
  EXPECT_EQ(ReadFile(Folder() + "m06.log"),
            DefaultHeader("2004-06-03+09:07:05", "") + "june\r\nnext+june\r\n");
}

TEST_F(LogFiles, ATemplateWithoutDateReopensTheSameFile) {
  UseTemplate(L"fixed.log");
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {8}).hr, S_OK);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"a"}).hr, S_OK);
  // The day change reopens the same name, and b still takes 2.
  SetTime(2004, 5, 4, 0, 0, 0);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"b"}).hr, S_OK);
  // After the reopen the counter restarts at 1, and no header is added because the file exists.
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"c"}).hr, S_OK);
  EXPECT_EQ(Contents(), DefaultHeader("2004-05-03+09:07:05", " counter") + "1 a\r\n2 b\r\n1 c\r\n");
}

TEST_F(LogFiles, GmtNamesDatesAndDayChange) {
  // False makes the UTC clock drive names, dates and the day change.
  ASSERT_EQ(Put(log_.get(), L"LocalDateTime", {false}).hr, S_OK);
  // Local time is already May 4, so a name taken from it would differ from the UTC one.
  TestClock::Set(TestClock::local, 2004, 5, 4, 1, 0, 0);  // local is already the next day
  TestClock::Set(TestClock::utc, 2004, 5, 3, 23, 0, 0);
  // Under UTC, %Z prints UTC and %z prints +0000.
  UseTemplate(L"g%Y%m%d-%Z%z.log");
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"x"}).hr, S_OK);
  EXPECT_EQ(ReadFile(Folder() + "g20040503-UTC+0000.log"),
            DefaultHeader("2004-05-03+23:00:00", " datetime") + "2004-05-03+23:00:00 x\r\n");
  TestClock::Set(TestClock::local, 2004, 5, 4, 2, 0, 0);
  // UTC now reaches May 4, so the next line goes to a new file.
  TestClock::Set(TestClock::utc, 2004, 5, 4, 0, 0, 0);
  ASSERT_EQ(Method(log_.get(), L"LogLine", {L"y"}).hr, S_OK);
  EXPECT_TRUE(Exists(Folder() + "g20040504-UTC+0000.log"));
}

TEST_F(LogFiles, TheRegisteredClassLogsThroughLateBinding) {
  // The ProgID goes through registration and IDispatch only, with no vtable.
  ComPtr<IDispatch> registered = CreateObject(L"Corvane.LogFile");
  ASSERT_TRUE(registered);
  const std::wstring name = WFolder() + L"registered.log";
  ASSERT_EQ(Put(registered.get(), L"TemplateFileName", {name.c_str()}).hr, S_OK);
  ASSERT_EQ(Put(registered.get(), L"LineBegin", {8}).hr, S_OK);
  ASSERT_EQ(Put(registered.get(), L"FileBegin", {L"#x\r\n"}).hr, S_OK);
  // Counter 1, then "a b" as a+b, both numbers, and -N for Null.
  ASSERT_EQ(Method(registered.get(), L"Log", {L"a b", 7, -7, Arg::Null()}).hr, S_OK);
  // Log with no arguments still writes a line holding only the counter, 2.
  ASSERT_EQ(Method(registered.get(), L"Log").hr, S_OK);
  ASSERT_EQ(Method(registered.get(), L"LogLine", {L"c"}).hr, S_OK);
  registered.reset();  // releasing closes the file
  // The header is FileBegin's literal text, since it has no directives.
  EXPECT_EQ(ReadFile(std::string(name.begin(), name.end())), "#x\r\n1 a+b 7 -7 -N\r\n2\r\n3 c\r\n");
}

TEST_F(LogFiles, TheRealClockNamesTodaysFile) {
  // nullptr puts back the system clock.
  log::SetClockForTest(nullptr);
  SYSTEMTIME before, after;
  // Reading the date before and after the open covers a midnight that falls between them.
  GetLocalTime(&before);
  UseTemplate(L"r%Y%m%d.log");
  ASSERT_EQ(Method(log_.get(), L"Open").hr, S_OK);
  GetLocalTime(&after);
  char name[32];
  std::string a, b;
  snprintf(name, sizeof name, "r%04d%02d%02d.log", before.wYear, before.wMonth, before.wDay);
  a = Folder() + name;
  snprintf(name, sizeof name, "r%04d%02d%02d.log", after.wYear, after.wMonth, after.wDay);
  b = Folder() + name;
  const std::wstring got = FileName(log_.get());
  // Either day's name is accepted, depending on which side of midnight the open fell.
  EXPECT_TRUE(got == std::wstring(a.begin(), a.end()) || got == std::wstring(b.begin(), b.end()));
}

}  // namespace
}  // namespace corvane::test

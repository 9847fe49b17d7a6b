// Names reach the system whole: every member that takes a file name, a
// program, a command line or a folder hands the system the UTF-16 the caller
// wrote, never an ANSI look-alike, and refuses a name that holds a NUL.
// Checked against the file system: after each call exactly the expected file
// exists in the test's folder tree, and nothing else.
// Label: heapcheck (the buffers of every member that takes a name)
#include <set>
#include <string>
#include <vector>

#include "process/com/process_support.h"
#include "support/file_tree.h"
#include "support/raw_file.h"

namespace corvane::test {
namespace {

// Names no ANSI code page holds whole, look-alikes of the characters that
// have a meaning in a path or command line, names every ANSI code page holds,
// and a path longer than 260 characters.
struct NameCase {
  const wchar_t* what;
  std::wstring name;  // relative to the test's folder; folders before '\'
};

std::vector<NameCase> NameTable() {
  std::wstring deep;
  for (int i = 0; i < 6; ++i)
    deep += L"folder" + std::to_wstring(i) + std::wstring(40, L'd') + L"\\";
  return {
      {L"Greek", L"\u03b1\u03b2\u03b3-\u03b4.dat"},
      {L"CJK", L"\u65e5\u672c\u8a9e\u6587\u4ef6.dat"},
      {L"outside the BMP", L"\U0001F600-\U00010348.dat"},
      {L"fullwidth backslash", L"a\uff3cb.dat"},
      {L"fullwidth slash", L"a\uff0fb.dat"},
      {L"fullwidth quote", L"a\uff02b.dat"},
      {L"fullwidth colon", L"a\uff1ab.dat"},
      {L"fullwidth asterisk", L"a\uff0ab.dat"},
      {L"fullwidth question mark", L"a\uff1fb.dat"},
      {L"ANSI", L"plain caf\u00e9 name.dat"},
      {L"over 260 characters", deep + L"\u03b1" + std::wstring(20, L'x') + L".dat"},
  };
}

class Names : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The long-path prefix lets the system take names of any length.
    dir_ = L"\\\\?\\" + std::wstring(temp) + L"corvane-names-" +
           std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override {
    RemoveTree(dir_);
    ComTest::TearDown();
  }

  // Every member that takes a file name given one with a NUL and after.
  void ExpectNulInAFileNameRefused(const wchar_t* after);

  // Removes everything inside folder.
  static void Empty(const std::wstring& folder) {
    RemoveTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
  }

  // Every file in the folder tree, relative to the test's folder.
  std::set<std::wstring> Files(const std::wstring& under = L"") const {
    std::set<std::wstring> files;
    WIN32_FIND_DATAW found;
    const UniqueSearch search(FindFirstFileW((dir_ + L"\\" + under + L"*").c_str(), &found));
    if (!search.valid()) return files;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (const std::wstring& inner : Files(under + name + L"\\")) files.insert(inner);
      } else {
        files.insert(under + name);
      }
    } while (FindNextFileW(search.get(), &found));
    return files;
  }

  // Makes the folders of a relative name.
  void MakeFolders(const std::wstring& name) const {
    for (size_t end = name.find(L'\\'); end != std::wstring::npos;
         end = name.find(L'\\', end + 1)) {
      CreateDirectoryW((dir_ + L"\\" + name.substr(0, end)).c_str(), nullptr);
    }
  }

  std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }

  std::wstring dir_;
};

TEST_F(Names, ByteArraySaveAsAndReadFromUseExactlyTheNameGiven) {
  for (const NameCase& c : NameTable()) {
    SCOPED_TRACE(c.what);
    Empty(dir_);
    MakeFolders(c.name);
    const std::wstring path = Path(c.name);
    ComPtr<IDispatch> ba = CreateObject(L"Corvane.ByteArray");
    ASSERT_EQ(Put(ba.get(), L"String", {L"saved"}).hr, S_OK);
    const CallResult saved = Method(ba.get(), L"SaveAs", {path.c_str()});
    EXPECT_EQ(saved.hr, S_OK) << saved.description;
    EXPECT_EQ(Files(), std::set<std::wstring>{c.name});
    EXPECT_EQ(ReadRaw(path), "saved");

    ASSERT_TRUE(WriteRaw(path, "other bytes"));
    ComPtr<IDispatch> back = CreateObject(L"Corvane.ByteArray");
    const CallResult read = Method(back.get(), L"ReadFrom", {path.c_str()});
    EXPECT_EQ(read.hr, S_OK) << read.description;
    EXPECT_EQ(Bstr(Get(back.get(), L"String").value.get()), L"other bytes");
  }
}

TEST_F(Names, LogFileNamesItsFileAndFoldersAsTheTemplateSays) {
  for (const NameCase& c : NameTable()) {
    SCOPED_TRACE(c.what);
    Empty(dir_);
    // The log makes the missing folders itself; %% becomes one '%'.
    const std::wstring expected = L"log%" + c.name;
    const std::wstring templ = Path(L"log%%" + c.name);
    ComPtr<IDispatch> log = CreateObject(L"Corvane.LogFile");
    ASSERT_EQ(Put(log.get(), L"TemplateFileName", {templ.c_str()}).hr, S_OK);
    EXPECT_EQ(Bstr(Get(log.get(), L"TemplateFileName").value.get()), templ);
    const CallResult logged = Method(log.get(), L"LogLine", {L"line"});
    EXPECT_EQ(logged.hr, S_OK) << logged.description;
    EXPECT_EQ(Bstr(Get(log.get(), L"FileName").value.get()), Path(expected));
    EXPECT_EQ(Files(), std::set<std::wstring>{expected});
    const std::string text = ReadRaw(Path(expected));
    EXPECT_EQ(text.substr(text.size() < 6 ? 0 : text.size() - 6), "line\r\n");
  }
}

// The profile functions take names of up to 260 characters on the system
// (Wine's build a longer one's full path in a buffer of that size and then
// open what the buffer happens to hold): the long name is left to them.
TEST_F(Names, INIFileWritesAndReadsExactlyTheFileNamed) {
  for (const NameCase& c : NameTable()) {
    if (c.name.size() + dir_.size() >= MAX_PATH) continue;
    SCOPED_TRACE(c.what);
    Empty(dir_);
    MakeFolders(c.name);
    const std::wstring path = Path(c.name);
    ComPtr<IDispatch> ini = CreateObject(L"Corvane.INIFile");
    const CallResult written =
        Method(ini.get(), L"WriteProfileString", {L"section", L"key", L"value", path.c_str()});
    EXPECT_EQ(written.hr, S_OK) << written.description;
    EXPECT_EQ(Files(), std::set<std::wstring>{c.name});
    wchar_t direct[32] = L"";
    GetPrivateProfileStringW(L"section", L"key", L"", direct, 32, path.c_str());
    EXPECT_STREQ(direct, L"value");
    EXPECT_EQ(Bstr(Method(ini.get(), L"GetProfileString", {L"section", L"key", L"", path.c_str()})
                       .value.get()),
              L"value");
    EXPECT_EQ(LongOf(Method(ini.get(), L"GetProfileInt", {L"section", L"none", 7, path.c_str()})),
              7);
  }
}

// A string of before, a NUL, and after.
Arg WithNul(const std::wstring& before, const std::wstring& after) {
  Arg arg;
  const std::wstring text = before + std::wstring(1, L'\0') + after;
  V_VT(&arg.v) = VT_BSTR;
  V_BSTR(&arg.v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return arg;
}

// A NUL inside a name, or as its last character, would end it early at the
// system: every member refuses it, described, with E_INVALIDARG, and touches
// no file.
TEST_F(Names, ANulInsideAFileNameIsRefused) {
  for (const wchar_t* after : {L".more", L""}) {
    SCOPED_TRACE(*after ? "NUL inside" : "NUL last");
    ExpectNulInAFileNameRefused(after);
  }
}

void Names::ExpectNulInAFileNameRefused(const wchar_t* after) {
  const Arg withNul = WithNul(Path(L"cut.dat"), after);
  auto expectRefused = [&](const CallResult& r, const wchar_t* source) {
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, E_INVALIDARG);
    EXPECT_NE(r.description.find(L"NUL"), std::wstring::npos) << r.description;
    EXPECT_EQ(r.source, source);
  };
  ComPtr<IDispatch> ba = CreateObject(L"Corvane.ByteArray");
  ASSERT_EQ(Put(ba.get(), L"String", {L"x"}).hr, S_OK);
  expectRefused(Method(ba.get(), L"SaveAs", {withNul}), L"Corvane.ByteArray");
  EXPECT_EQ(Files(), std::set<std::wstring>{});
  // The file that the name's part before the NUL names is not read.
  ASSERT_TRUE(WriteRaw(Path(L"cut.dat"), "exists"));
  expectRefused(Method(ba.get(), L"ReadFrom", {withNul}), L"Corvane.ByteArray");
  EXPECT_EQ(LongOf(Get(ba.get(), L"Length")), 0);
  Empty(dir_);
  ComPtr<IDispatch> log = CreateObject(L"Corvane.LogFile");
  expectRefused(Put(log.get(), L"TemplateFileName", {withNul}), L"Corvane.LogFile");
  EXPECT_EQ(Bstr(Get(log.get(), L"TemplateFileName").value.get()), L"");
  ComPtr<IDispatch> ini = CreateObject(L"Corvane.INIFile");
  expectRefused(Method(ini.get(), L"WriteProfileString", {L"s", L"k", L"v", withNul}),
                L"Corvane.INIFile");
  const std::wstring file = Path(L"names.ini");
  const Arg section = WithNul(L"s", after), key = WithNul(L"k", after);
  expectRefused(Method(ini.get(), L"WriteProfileString", {section, L"k", L"v", file.c_str()}),
                L"Corvane.INIFile");
  expectRefused(Method(ini.get(), L"WriteProfileString", {L"s", key, L"v", file.c_str()}),
                L"Corvane.INIFile");
  EXPECT_EQ(Files(), std::set<std::wstring>{});
}

// The child's texts, each ended by a NUL byte, as UTF-16.
std::vector<std::wstring> ChildTexts(const std::wstring& file) {
  const std::string bytes = ReadRaw(file, "");
  std::vector<std::wstring> texts;
  for (size_t at = 0, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + at, static_cast<int>(end - at), nullptr, 0);
    std::wstring text(n, L'\0');
    if (n)
      MultiByteToWideChar(CP_UTF8, 0, bytes.data() + at, static_cast<int>(end - at), &text[0], n);
    texts.push_back(text);
  }
  return texts;
}

class NamesOfProcesses : public Names {
 protected:
  void SetUp() override {
    Names::SetUp();
    kernel_ = CreateObject(L"Corvane.Kernel");
    ASSERT_TRUE(kernel_);
  }
  void TearDown() override {
    EXPECT_EQ(EndLeftoverChildren(), 0) << "a child was left running";
    kernel_.reset();
    Names::TearDown();
  }
  // The folder without the long-path prefix, for programs that take plain paths.
  std::wstring Plain(const std::wstring& name) const { return dir_.substr(4) + L"\\" + name; }
  // CreateProcess and Run given a name with a NUL inside it, or last.
  void ExpectNulRefused(bool last);

  ComPtr<IDispatch> kernel_;
};

// A fullwidth quote is a character of the argument, never a quote that ends
// one: the program gets exactly the arguments written.
TEST_F(NamesOfProcesses, CreateProcessPassesTheCommandLineWhole) {
  const std::wstring out = Plain(L"\u03b1rgs \u65e5.txt");
  const std::wstring args =
      L"args \"" + out +
      L"\" a\uff02 b\uff02c \"\u03b1 \U0001F600\" \uff3c\uff0f\uff1a\uff0a\uff1f";
  const CallResult r = Method(kernel_.get(), L"CreateProcess",
                              {Arg::Missing(), ChildCommand(args).c_str(), false, 0, Arg::Missing(),
                               Arg::Missing(), HangBound(120000)});
  ASSERT_EQ(r.hr, S_OK) << r.description;
  const std::vector<std::wstring> expected = {L"a\uff02", L"b\uff02c", L"\u03b1 \U0001F600",
                                              L"\uff3c\uff0f\uff1a\uff0a\uff1f"};
  EXPECT_EQ(ChildTexts(out), expected);
}

// A child given a Unicode temporary folder, current folder, command line and
// variable reads each back whole through its own Kernel object.
TEST_F(NamesOfProcesses, ReadOnlyNamesComeBackWhole) {
  const std::wstring temp = Plain(L"t\u03b5mp \u65e5\U0001F600");
  const std::wstring current = Plain(L"c\u03c9rrent \uff3c\u8a9e");
  ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(current.c_str(), nullptr));
  const std::wstring value = L"\u03b1\u03b2 \u4e2d\u6587 \U00010348 \uff02";
  // This process's environment with the temporary folder and the variable set.
  std::wstring environment;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    const std::wstring entry = p;
    if (!_wcsnicmp(p, L"TEMP=", 5) || !_wcsnicmp(p, L"TMP=", 4)) continue;
    environment += entry + L"\r\n";
  }
  FreeEnvironmentStringsW(block);
  environment += L"TEMP=" + temp + L"\r\nTMP=" + temp + L"\r\nCORVANE_NAME=" + value;
  const std::wstring out = Plain(L"n\u03b1mes.txt");
  const std::wstring command = ChildCommand(L"names \"" + out + L"\" \u00e9\u03bb\u4e00");
  const CallResult r = Method(kernel_.get(), L"CreateProcess",
                              {Arg::Missing(), command.c_str(), false, 0, environment.c_str(),
                               current.c_str(), HangBound(120000)});
  ASSERT_EQ(r.hr, S_OK) << r.description;
  const std::vector<std::wstring> texts = ChildTexts(out);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], temp + L"\\");
  EXPECT_EQ(texts[1], current);
  EXPECT_EQ(texts[2], command);
  EXPECT_EQ(texts[3], value);
  EXPECT_NE(texts[4].find(L"\r\nCORVANE_NAME=" + value), std::wstring::npos);
  EXPECT_NE(texts[4].find(L"TEMP=" + temp), std::wstring::npos);
}

// A program name longer than 259 characters, or a command line longer than
// 32766, is refused before anything starts (some systems end the calling
// process inside CreateProcess on a long program name); 259 and 32766 reach
// the system.
TEST_F(NamesOfProcesses, NamesLongerThanTheSystemTakesAreRefused) {
  const std::wstring marker = Plain(L"ran.txt");
  const std::wstring start = ChildCommand(L"args \"" + marker + L"\" ");
  const std::wstring longest = start + std::wstring(32766 - start.size(), L'x');
  const std::wstring tooLong = longest + L"y";
  auto expectRefused = [](const CallResult& r, const wchar_t* message) {
    ExpectDescribed(r, E_INVALIDARG, message, L"Corvane.Kernel");
  };
  const wchar_t* const longProgram =
      L"The program name is longer than the 259 characters that the system takes; nothing was "
      L"done.";
  const wchar_t* const longLine =
      L"The command line is longer than the 32766 characters that the system takes; nothing was "
      L"done.";
  for (const size_t length : {260, 2000}) {
    const std::wstring program(length, L'p');
    expectRefused(Method(kernel_.get(), L"CreateProcess",
                         {program.c_str(), start.c_str(), false, 0, Arg::Missing(), Arg::Missing(),
                          HangBound(120000)}),
                  longProgram);
  }
  expectRefused(Method(kernel_.get(), L"CreateProcess",
                       {Arg::Missing(), tooLong.c_str(), false, 0, Arg::Missing(), Arg::Missing(),
                        HangBound(120000)}),
                longLine);
  expectRefused(Method(kernel_.get(), L"Run", {tooLong.c_str()}), longLine);
  EXPECT_EQ(Files(), std::set<std::wstring>{}) << "a child ran";
  // At the limits the system has the names: a program that does not exist,
  // and a child that runs.
  const CallResult missing = Method(kernel_.get(), L"CreateProcess",
                                    {std::wstring(259, L'p').c_str(), start.c_str(), false, 0,
                                     Arg::Missing(), Arg::Missing(), HangBound(120000)});
  EXPECT_EQ(missing.scode, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << missing.description;
  const CallResult ran = Method(kernel_.get(), L"CreateProcess",
                                {Arg::Missing(), longest.c_str(), false, 0, Arg::Missing(),
                                 Arg::Missing(), HangBound(120000)});
  ASSERT_EQ(ran.hr, S_OK) << ran.description;
  const std::vector<std::wstring> texts = ChildTexts(marker);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], std::wstring(32766 - start.size(), L'x'));
}

// A NUL in a program name, command line or folder is refused before
// anything starts, by CreateProcess and by Run alike.
TEST_F(NamesOfProcesses, ANulInAProgramCommandLineOrFolderIsRefused) {
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "NUL last" : "NUL inside");
    ExpectNulRefused(last);
  }
}

void NamesOfProcesses::ExpectNulRefused(bool last) {
  auto withNul = [last](const std::wstring& before, const wchar_t* after) {
    return WithNul(before, last ? L"" : after);
  };
  // What would run if the NUL cut the text: a child that writes a file.
  const std::wstring marker = Plain(L"ran.txt");
  const std::wstring program = ChildCommand(L"").substr(1, ChildCommand(L"").size() - 3);
  const std::wstring line = ChildCommand(L"args \"" + marker + L"\"");
  struct Case {
    const wchar_t* what;
    std::vector<Arg> args;  // CreateProcess's first six
    const wchar_t* kind;
  };
  Case cases[] = {
      {L"program",
       {withNul(program, L"x"), Arg(line.c_str()), false, 0, Arg::Missing(), Arg::Missing()},
       L"program name"},
      {L"command line",
       {Arg::Missing(), withNul(line, L" & more"), false, 0, Arg::Missing(), Arg::Missing()},
       L"command line"},
      {L"folder",
       {Arg::Missing(), Arg(line.c_str()), false, 0, Arg::Missing(), withNul(dir_.substr(4), L"x")},
       L"current folder"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CallResult r = Method(
        kernel_.get(), L"CreateProcess",
        {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], HangBound(120000)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, E_INVALIDARG);
    EXPECT_NE(r.description.find(c.kind), std::wstring::npos) << r.description;
    EXPECT_NE(r.description.find(L"NUL"), std::wstring::npos) << r.description;
    EXPECT_EQ(r.source, L"Corvane.Kernel");
  }
  const CallResult run = Method(kernel_.get(), L"Run", {withNul(line, L" & more")});
  EXPECT_EQ(run.scode, E_INVALIDARG);
  EXPECT_NE(run.description.find(L"command line"), std::wstring::npos) << run.description;
  const CallResult runIn =
      Method(kernel_.get(), L"Run", {line.c_str(), Arg::Missing(), withNul(dir_.substr(4), L"x")});
  EXPECT_EQ(runIn.scode, E_INVALIDARG);
  EXPECT_NE(runIn.description.find(L"current folder"), std::wstring::npos) << runIn.description;
  EXPECT_EQ(Files(), std::set<std::wstring>{}) << "a child ran";
}

}  // namespace
}  // namespace corvane::test

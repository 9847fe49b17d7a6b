// INIFile: profile files in a temporary folder and the system's own profile.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

std::string Ansi(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &s[0], n, nullptr, nullptr);
  return s;
}

// A value read by the platform directly, as the oracle for what the object wrote.
std::string PlatformRead(const char* section, const char* key, const std::string& file) {
  std::string buffer(70000, '\0');
  const DWORD n = GetPrivateProfileStringA(section, key, "<missing>", &buffer[0],
                                           static_cast<DWORD>(buffer.size()), file.c_str());
  buffer.resize(n);
  return buffer;
}

class INIFileTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    std::ostringstream name;
    name << temp << "corvane_ini_" << GetCurrentProcessId() << "_" << GetTickCount();
    folder_ = name.str();
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << GetLastError();
    ini_ = CreateObject(L"Corvane.INIFile");
    ASSERT_TRUE(ini_);
  }
  void TearDown() override {
    ini_.reset();
    for (const std::string& f : files_) DeleteFileA(f.c_str());
    RemoveDirectoryA(folder_.c_str());
    ComTest::TearDown();
  }
  std::string File(const char* name) {
    files_.push_back(folder_ + "\\" + name);
    return files_.back();
  }
  static void WriteRaw(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  static std::string ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The object's own interface for calls with null strings.
  ComPtr<IINIFile> Direct() {
    ComPtr<IINIFile> itf;
    EXPECT_EQ(ini_->QueryInterface(IID_IINIFile, itf.put_void()), S_OK);
    return itf;
  }

  std::string folder_;
  std::vector<std::string> files_;
  ComPtr<IDispatch> ini_;
};

TEST_F(INIFileTest, MissingEntriesGiveTheDefault) {
  const std::string file = File("defaults.ini");
  WriteRaw(file, "[s]\r\nk=v\r\n");
  const std::wstring wfile = Widen(file);
  const std::wstring absent = Widen(folder_ + "\\absent.ini");
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    std::wstring file;
  } cases[] = {{L"s", L"other", wfile}, {L"t", L"k", wfile}, {L"s", L"k", absent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << "/" << c.key);
    CallResult r =
        Method(ini_.get(), L"GetProfileString", {c.section, c.key, L"dflt", c.file.c_str()});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(Bstr(r.value.get()), L"dflt");
    CallResult r1 =
        Method(ini_.get(), L"GetProfileString", {c.section, c.key, Arg::Missing(), c.file.c_str()});
    ASSERT_EQ(r1.hr, S_OK);
    EXPECT_EQ(Bstr(r1.value.get()), L"");
    CallResult r2 = Method(ini_.get(), L"GetProfileInt", {c.section, c.key, 42, c.file.c_str()});
    ASSERT_EQ(r2.hr, S_OK);
    EXPECT_EQ(V_I4(r2.value.get()), 42);
    CallResult r3 =
        Method(ini_.get(), L"GetProfileInt", {c.section, c.key, Arg::Missing(), c.file.c_str()});
    ASSERT_EQ(r3.hr, S_OK);
    EXPECT_EQ(V_VT(r3.value.get()), VT_I4);
    EXPECT_EQ(V_I4(r3.value.get()), 0);
  }
  // The existing key is found through the same calls.
  CallResult r = Method(ini_.get(), L"GetProfileString", {L"s", L"k", L"dflt", wfile.c_str()});
  EXPECT_EQ(Bstr(r.value.get()), L"v");
}

TEST_F(INIFileTest, WriteProfileIntWritesSignedDecimalText) {
  const std::string file = File("ints.ini");
  const std::wstring wfile = Widen(file);
  struct Case {
    int value;
    const char* text;
  } cases[] = {{-5, "-5"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}, {0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Method(ini_.get(), L"WriteProfileInt", {L"n", L"k", c.value, wfile.c_str()}).hr,
              S_OK);
    EXPECT_EQ(PlatformRead("n", "k", file), c.text);
    EXPECT_NE(ReadRaw(file).find(std::string("k=") + c.text + "\r\n"), std::string::npos);
    CallResult r = Method(ini_.get(), L"GetProfileInt", {L"n", L"k", 7, wfile.c_str()});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(V_I4(r.value.get()), c.value);
  }
}

TEST_F(INIFileTest, LongValuesAreReadWhole) {
  const std::string file = File("long.ini");
  // Lengths around the first buffer, and one that needs the second buffer
  // deep into its range (written directly: the platform's writer may refuse
  // values this long).
  std::string content = "[long]\r\n";
  const size_t lengths[] = {125, 126, 127, 128, 60000};
  for (size_t n : lengths) {
    std::string value(n, 'a');
    for (size_t i = 0; i < n; ++i) value[i] = static_cast<char>('a' + i % 26);
    content += "k" + std::to_string(n) + "=" + value + "\r\n";
  }
  WriteRaw(file, content);
  const std::wstring wfile = Widen(file);
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    const std::wstring key = L"k" + std::to_wstring(n);
    CallResult r =
        Method(ini_.get(), L"GetProfileString", {L"long", key.c_str(), L"", wfile.c_str()});
    ASSERT_EQ(r.hr, S_OK);
    const std::wstring got = Bstr(r.value.get());
    ASSERT_EQ(got.size(), n);
    EXPECT_EQ(got[n - 1], static_cast<wchar_t>('a' + (n - 1) % 26));
  }
  // A 127-character value written through the object comes back whole too.
  const std::wstring value127(127, L'x');
  ASSERT_EQ(
      Method(ini_.get(), L"WriteProfileString", {L"w", L"k", value127.c_str(), wfile.c_str()}).hr,
      S_OK);
  CallResult r = Method(ini_.get(), L"GetProfileString", {L"w", L"k", L"", wfile.c_str()});
  EXPECT_EQ(Bstr(r.value.get()), value127);
}

// Values that fill the second buffer up to its size less two may be cut:
// the read then gives the platform's error code, or the empty string when the
// platform reports none (as Wine does).
TEST_F(INIFileTest, ValuesFillingTheSecondBufferAreNotReturnedCut) {
  const std::string file = File("huge.ini");
  const size_t lengths[] = {65533, 65534, 70000};
  std::string content = "[huge]\r\n";
  for (size_t n : lengths) content += "k" + std::to_string(n) + "=" + std::string(n, 'z') + "\r\n";
  WriteRaw(file, content);
  const std::wstring wfile = Widen(file);
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    const std::wstring key = L"k" + std::to_wstring(n);
    SetLastError(0);
    std::string platform(65536, '\0');
    GetPrivateProfileStringA("huge", Ansi(key).c_str(), "", &platform[0], 65536, file.c_str());
    const HRESULT platformCode = HRESULT_FROM_WIN32(GetLastError());
    CallResult r =
        Method(ini_.get(), L"GetProfileString", {L"huge", key.c_str(), L"", wfile.c_str()});
    if (n < 65534) {
      ASSERT_EQ(r.hr, S_OK);
      EXPECT_EQ(Bstr(r.value.get()).size(), n);
    } else if (platformCode == S_OK) {
      ASSERT_EQ(r.hr, S_OK);
      EXPECT_EQ(Bstr(r.value.get()), L"");
    } else {
      EXPECT_EQ(r.hr == DISP_E_EXCEPTION ? r.scode : r.hr, platformCode);
      EXPECT_EQ(r.description, L"");
    }
  }
}

TEST_F(INIFileTest, NullKeyAndSectionReadTheFirstNameOfTheList) {
  const std::string file = File("names.ini");
  // Long names make the lists longer than the first buffer.
  const std::string k1(100, 'p'), k2(100, 'q'), s2(100, 'r');
  WriteRaw(file, "[first]\r\n" + k1 + "=1\r\n" + k2 + "=2\r\n[" + s2 + "]\r\nx=3\r\n");
  BSTR name = SysAllocString(Widen(file).c_str());
  UniqueBstr wfile(name), first(SysAllocString(L"first")), result;
  ComPtr<IINIFile> itf = Direct();
  ASSERT_EQ(itf->GetProfileString(first.get(), nullptr, nullptr, wfile.get(), result.put()), S_OK);
  EXPECT_EQ(std::wstring(result.get()), Widen(k1));
  ASSERT_EQ(itf->GetProfileString(nullptr, nullptr, nullptr, wfile.get(), result.put()), S_OK);
  EXPECT_EQ(std::wstring(result.get()), L"first");
}

// Lists of names whose first name ends around the first read's 128 bytes:
// the platform cuts a list two bytes short of the buffer, one byte earlier
// than a value, and the first name must still come back whole. Each list is
// asked for with a null string through the interface and with Null
// late-bound, as scripts pass it.
TEST_F(INIFileTest, FirstNamesAroundTheFirstReadComeBackWhole) {
  const size_t lengths[] = {124, 125, 126, 127, 128, 129, 200};
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    std::string name(n, 'n');
    for (size_t i = 0; i < n; ++i) name[i] = static_cast<char>('a' + i % 26);
    const std::string file = File(("names" + std::to_string(n) + ".ini").c_str());
    WriteRaw(file, "[" + name + "]\r\n" + name + "=1\r\nsecond=2\r\n[other]\r\nx=3\r\n");
    const std::wstring wname = Widen(name), wfile = Widen(file);
    UniqueBstr bfile(SysAllocString(wfile.c_str())), section(SysAllocString(wname.c_str()));
    UniqueBstr keys, sections;
    ComPtr<IINIFile> itf = Direct();
    ASSERT_EQ(itf->GetProfileString(section.get(), nullptr, nullptr, bfile.get(), keys.put()),
              S_OK);
    EXPECT_EQ(std::wstring(keys.get()), wname);
    ASSERT_EQ(itf->GetProfileString(nullptr, nullptr, nullptr, bfile.get(), sections.put()), S_OK);
    EXPECT_EQ(std::wstring(sections.get()), wname);
    CallResult r1 = Method(ini_.get(), L"GetProfileString",
                           {wname.c_str(), Arg::Null(), Arg::Missing(), wfile.c_str()});
    ASSERT_EQ(r1.hr, S_OK);
    EXPECT_EQ(Bstr(r1.value.get()), wname);
    CallResult r2 =
        Method(ini_.get(), L"GetProfileString", {Arg::Null(), Arg::Null(), L"", wfile.c_str()});
    ASSERT_EQ(r2.hr, S_OK);
    EXPECT_EQ(Bstr(r2.value.get()), wname);
  }
}

// Scripts have no null string: Null (also behind a reference, as a script
// variable arrives) stands for it in the section, key and value arguments.
TEST_F(INIFileTest, NullFromScriptsDeletesAndLists) {
  const std::string file = File("scriptnull.ini");
  const std::wstring wfile = Widen(file);
  VARIANT null;
  VariantInit(&null);
  V_VT(&null) = VT_NULL;
  const struct {
    const char* label;
    Arg null;
  } forms[] = {{"Null", Arg::Null()}, {"reference to Null", Arg::Ref(&null)}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.label);
    WriteRaw(file, "[a]\r\nk1=1\r\nk2=2\r\n[b]\r\nk=3\r\n");
    // Null value: the key goes, its neighbour stays.
    ASSERT_EQ(Method(ini_.get(), L"WriteProfileString", {L"a", L"k1", form.null, wfile.c_str()}).hr,
              S_OK);
    EXPECT_EQ(PlatformRead("a", "k1", file), "<missing>");
    EXPECT_EQ(PlatformRead("a", "k2", file), "2");
    // Null key names the list of keys, and Null section the list of sections.
    CallResult keys =
        Method(ini_.get(), L"GetProfileString", {L"a", form.null, L"", wfile.c_str()});
    ASSERT_EQ(keys.hr, S_OK);
    EXPECT_EQ(Bstr(keys.value.get()), L"k2");
    CallResult sections =
        Method(ini_.get(), L"GetProfileString", {form.null, form.null, L"", wfile.c_str()});
    ASSERT_EQ(sections.hr, S_OK);
    EXPECT_EQ(Bstr(sections.value.get()), L"a");
    // Null key (with a Null value or not): the section goes.
    ASSERT_EQ(
        Method(ini_.get(), L"WriteProfileString", {L"b", form.null, form.null, wfile.c_str()}).hr,
        S_OK);
    EXPECT_EQ(PlatformRead("b", "k", file), "<missing>");
    EXPECT_EQ(ReadRaw(file).find("[b]"), std::string::npos);
    ASSERT_EQ(Method(ini_.get(), L"WriteProfileString", {L"a", form.null, L"v", wfile.c_str()}).hr,
              S_OK);
    EXPECT_EQ(ReadRaw(file).find("[a]"), std::string::npos);
  }
  // Null stays a type mismatch where it has no meaning: the default and the
  // file name, and every argument of the integer members.
  const struct {
    const wchar_t* member;
    std::initializer_list<Arg> args;
  } refused[] = {
      {L"GetProfileString", {L"a", L"k", Arg::Null(), wfile.c_str()}},
      {L"GetProfileString", {L"a", L"k", L"", Arg::Null()}},
      {L"WriteProfileString", {L"a", L"k", L"v", Arg::Null()}},
      {L"GetProfileInt", {L"a", Arg::Null(), 0, wfile.c_str()}},
      {L"WriteProfileInt", {L"a", Arg::Null(), 1, wfile.c_str()}},
  };
  for (const auto& c : refused) {
    CallResult r = Call(ini_.get(), c.member, DISPATCH_METHOD, c.args);
    EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH) << std::string(c.member, c.member + wcslen(c.member));
  }
}

TEST_F(INIFileTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
  const std::string file = File("delete.ini");
  WriteRaw(file, "[a]\r\nk1=1\r\nk2=2\r\n[b]\r\nk=3\r\n");
  UniqueBstr wfile(SysAllocString(Widen(file).c_str())), a(SysAllocString(L"a")),
      b(SysAllocString(L"b")), k1(SysAllocString(L"k1"));
  ComPtr<IINIFile> itf = Direct();
  ASSERT_EQ(itf->WriteProfileString(a.get(), k1.get(), nullptr, wfile.get()), S_OK);
  EXPECT_EQ(PlatformRead("a", "k1", file), "<missing>");
  EXPECT_EQ(PlatformRead("a", "k2", file), "2");
  EXPECT_EQ(ReadRaw(file).find("k1"), std::string::npos);
  ASSERT_EQ(itf->WriteProfileString(b.get(), nullptr, nullptr, wfile.get()), S_OK);
  EXPECT_EQ(PlatformRead("b", "k", file), "<missing>");
  EXPECT_EQ(ReadRaw(file).find("[b]"), std::string::npos);
  EXPECT_EQ(PlatformRead("a", "k2", file), "2");
  // An empty value is a value, not a deletion.
  UniqueBstr empty(SysAllocString(L""));
  ASSERT_EQ(itf->WriteProfileString(a.get(), k1.get(), empty.get(), wfile.get()), S_OK);
  EXPECT_EQ(PlatformRead("a", "k1", file), "");
}

// Text reaches the wide profile functions whole; the system stores it in
// the file's own encoding: a file in the ANSI code page holds the ANSI form
// of characters that code page lacks (found again by that form), a Unicode
// file holds them whole.
// An ANSI file holds only what its code page holds: the system would write
// a look-alike for anything else (a fullwidth "=" as "=", which splits the
// key; a fullwidth "]" as "]"), and a line break starts another line. Such
// texts are refused, described, before anything is written. A Unicode file
// (UTF-16 with its byte-order mark) takes every character; a line break is
// refused there too.
TEST_F(INIFileTest, AnAnsiFileTakesOnlyWhatItsCodePageHolds) {
  constexpr HRESULT kNotRepresentable = HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
  const struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    HRESULT ansi;            // in an ANSI file
    HRESULT unicode;         // in a Unicode file
    const wchar_t* message;  // the start of the description
  } cases[] = {
      {L"S", L"k\uff1devil", L"1", kNotRepresentable, S_OK, L"The key name (KeyName) has"},
      {L"T\uff3dX", L"k", L"1", kNotRepresentable, S_OK, L"The section name (AppName) has"},
      {L"S", L"k", L"\u0141\u03a9", kNotRepresentable, S_OK, L"The value (Value) has"},
      {L"S", L"k", L"1\r\nevil=2", E_INVALIDARG, E_INVALIDARG, L"The value (Value) holds a line"},
      {L"S", L"a\nb", L"1", E_INVALIDARG, E_INVALIDARG, L"The key name (KeyName) holds a line"},
      {L"S\r", L"k", L"1", E_INVALIDARG, E_INVALIDARG, L"The section name (AppName) holds a"},
      {L"S\u00e9", L"caf\u00e9", L"\u20ac 5 \u00e0 \u00ff", S_OK, S_OK, L""},
  };
  const std::string ansi = File("ansi.ini"), unicode = File("unicode.ini");
  const std::string ansiStart = "[x]\r\ny=1\r\n", unicodeStart("\xff\xfe[\0x\0]\0", 8);
  WriteRaw(ansi, ansiStart);
  WriteRaw(unicode, unicodeStart);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << "|" << c.key << "|" << c.value);
    for (const bool isUnicode : {false, true}) {
      const std::string& file = isUnicode ? unicode : ansi;
      const std::string before = ReadRaw(file);
      const std::wstring wfile = Widen(file);
      const CallResult r =
          Method(ini_.get(), L"WriteProfileString", {c.section, c.key, c.value, wfile.c_str()});
      const HRESULT expected = isUnicode ? c.unicode : c.ansi;
      if (expected == S_OK) {
        ASSERT_EQ(r.hr, S_OK) << r.description;
        const CallResult back =
            Method(ini_.get(), L"GetProfileString", {c.section, c.key, L"", wfile.c_str()});
        EXPECT_EQ(Bstr(back.value.get()), c.value);
        continue;
      }
      EXPECT_EQ(r.scode, expected);
      EXPECT_EQ(r.description.rfind(c.message, 0), 0u) << r.description;
      EXPECT_EQ(r.source, L"Corvane.INIFile");
      EXPECT_EQ(ReadRaw(file), before) << "nothing is written";
    }
  }
  // WriteProfileInt writes through the same checks.
  const CallResult number =
      Method(ini_.get(), L"WriteProfileInt", {L"S", L"k\uff1d", 5, Widen(ansi).c_str()});
  EXPECT_EQ(number.scode, kNotRepresentable);
  EXPECT_EQ(PlatformRead("S", "k=", ansi), "<missing>");
}

// A file name longer than the system takes (its full path counted, a name
// without a folder in the Windows folder) is refused before the system is
// called, by every member: some systems end the process on such a name.
TEST_F(INIFileTest, FileNamesLongerThanTheSystemTakesAreRefused) {
  char windows[MAX_PATH];
  const UINT windowsLength = GetWindowsDirectoryA(windows, MAX_PATH);
  ASSERT_GT(windowsLength, 0u);
  const std::string longest = folder_ + "\\" + std::string(259 - folder_.size() - 1, 'n');
  ASSERT_EQ(longest.size(), 259u);
  const std::string tooLong = longest.substr(0, 258) + "xy";
  const std::string bare260(260 - windowsLength - 1, 'b');  // the Windows folder's \ counted
  const std::wstring refused[] = {Widen(tooLong), std::wstring(700, L'r'), Widen(bare260),
                                  L"..\\" + std::wstring(250, L'd')};
  const std::wstring message =
      L"The file name is longer than the 259 characters that the system takes; nothing was done.";
  auto expectRefused = [&](const CallResult& r) {
    ExpectDescribed(r, E_INVALIDARG, message, L"Corvane.INIFile");
  };
  for (const std::wstring& name : refused) {
    SCOPED_TRACE(name.size());
    expectRefused(Method(ini_.get(), L"WriteProfileString", {L"s", L"k", L"v", name.c_str()}));
    expectRefused(Method(ini_.get(), L"WriteProfileInt", {L"s", L"k", 1, name.c_str()}));
    expectRefused(Method(ini_.get(), L"GetProfileString", {L"s", L"k", L"d", name.c_str()}));
    expectRefused(Method(ini_.get(), L"GetProfileInt", {L"s", L"k", 3, name.c_str()}));
  }
  // 259 characters are taken.
  files_.push_back(longest);
  const std::wstring wlongest = Widen(longest);
  ASSERT_EQ(Method(ini_.get(), L"WriteProfileString", {L"s", L"k", L"v", wlongest.c_str()}).hr,
            S_OK);
  EXPECT_EQ(
      Bstr(
          Method(ini_.get(), L"GetProfileString", {L"s", L"k", L"", wlongest.c_str()}).value.get()),
      L"v");
}

TEST_F(INIFileTest, MissingFolderGivesTheBareSystemError) {
  const std::wstring file = Widen(folder_ + "\\no such folder\\x.ini");
  UniqueBstr wfile(SysAllocString(file.c_str())), s(SysAllocString(L"s")), k(SysAllocString(L"k")),
      v(SysAllocString(L"v"));
  ComPtr<IINIFile> itf = Direct();
  TakeErrorInfo();
  SetLastError(0);
  const HRESULT expected = HRESULT_FROM_WIN32(
      WritePrivateProfileStringA("s", "k", "v", Ansi(file).c_str()) ? 0 : GetLastError());
  ASSERT_TRUE(FAILED(expected));
  EXPECT_EQ(expected & 0xFFFF0000, static_cast<HRESULT>(0x80070000));
  EXPECT_EQ(itf->WriteProfileString(s.get(), k.get(), v.get(), wfile.get()), expected);
  EXPECT_FALSE(TakeErrorInfo().present);
  EXPECT_EQ(itf->WriteProfileInt(s.get(), k.get(), 1, wfile.get()), expected);
  EXPECT_FALSE(TakeErrorInfo().present);
  // Late-bound, the code arrives without a description or source.
  CallResult r = Method(ini_.get(), L"WriteProfileString", {L"s", L"k", L"v", file.c_str()});
  const HRESULT code = r.hr == DISP_E_EXCEPTION ? r.scode : r.hr;
  EXPECT_EQ(code, expected);
  EXPECT_EQ(r.description, L"");
}

// Removes the section from the system profile whatever the test's outcome,
// and puts the file's bytes back if the writer changed anything else.
struct SystemProfileGuard {
  std::string section, path, original;
  bool existed;
  ~SystemProfileGuard() {
    WriteProfileStringA(section.c_str(), nullptr, nullptr);
    WriteProfileStringA(nullptr, nullptr, nullptr);  // flush the system's cache
    std::ifstream in(path, std::ios::binary);
    std::ostringstream now;
    now << in.rdbuf();
    in.close();
    if (!existed) {
      DeleteFileA(path.c_str());
    } else if (now.str() != original) {
      std::ofstream(path, std::ios::binary) << original;
    }
  }
};

TEST_F(INIFileTest, NoFileNameUsesTheSystemProfile) {
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  const std::string winIni = std::string(windows) + "\\win.ini";
  std::ostringstream name;
  name << "CorvaneTest" << GetCurrentProcessId();
  const std::string section = name.str();
  const std::wstring wsection = Widen(section);
  std::ifstream in(winIni, std::ios::binary);
  std::ostringstream original;
  original << in.rdbuf();
  SystemProfileGuard guard{section, winIni, original.str(), in.good()};
  in.close();

  // FileName omitted, then "".
  ASSERT_EQ(Method(ini_.get(), L"WriteProfileString", {wsection.c_str(), L"a", L"one"}).hr, S_OK);
  ASSERT_EQ(Method(ini_.get(), L"WriteProfileInt", {wsection.c_str(), L"b", -5, L""}).hr, S_OK);
  EXPECT_EQ(PlatformRead(section.c_str(), "a", winIni), "one");
  EXPECT_EQ(PlatformRead(section.c_str(), "b", winIni), "-5");
  for (const Arg& file : {Arg::Missing(), Arg(L"")}) {
    CallResult r = Method(ini_.get(), L"GetProfileString", {wsection.c_str(), L"a", L"", file});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(Bstr(r.value.get()), L"one");
    CallResult r4 = Method(ini_.get(), L"GetProfileInt", {wsection.c_str(), L"b", 0, file});
    ASSERT_EQ(r4.hr, S_OK);
    EXPECT_EQ(V_I4(r4.value.get()), -5);
  }
  // A null key removes the section again.
  UniqueBstr s(SysAllocString(wsection.c_str()));
  ASSERT_EQ(Direct()->WriteProfileString(s.get(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(PlatformRead(section.c_str(), "a", winIni), "<missing>");
}

}  // namespace
}  // namespace corvane::test

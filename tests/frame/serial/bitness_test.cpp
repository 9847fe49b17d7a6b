// Both DLLs registered side by side in one prefix: each registry view holds
// its own DLL's path, and removing one bitness leaves the other working.
// Runs in the x64 and in the x86 test program; each removes its own DLL,
// checks the other through the other bitness's script host, and registers its
// own again.
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

const char kServerKey[] =
    "Software\\Classes\\CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}\\InprocServer32";

std::string ServerPath(REGSAM view) {
  char data[1024] = {};
  DWORD size = sizeof(data);
  UniqueKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_READ | view, key.put()) !=
      ERROR_SUCCESS) {
    return "<missing>";
  }
  const LONG status =
      RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  return status == ERROR_SUCCESS ? data : "<missing>";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == Lower(tail);
}

// The other build's script host: build\x64 and build\x86 stand side by side.
std::wstring OtherHost() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  path.erase(path.find_last_of(L'\\'));  // the build folder of this bitness
  path.erase(path.find_last_of(L'\\') + 1);
  return path + (sizeof(void*) == 8 ? L"x86" : L"x64") + L"\\corvhost.exe";
}

// Runs a command line and waits for it: its exit code.
DWORD Run(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return GetLastError() | 0x10000000;
  }
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  WaitForSingleObject(process.get(), HangBound(90000));
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// The other bitness's regsvr32 on the other bitness's DLL (its path as its
// registry view names it), quiet: "/u" removes, "" registers.
DWORD OtherRegsvr32(const std::string& options, const std::string& dll) {
  // A 32-bit program reaches the 64-bit system folder as "sysnative".
  const std::wstring folder = sizeof(void*) == 8 ? L"syswow64" : L"sysnative";
  return Run(L"C:\\windows\\" + folder + L"\\regsvr32.exe /s " +
             std::wstring(options.begin(), options.end()) + L" \"" +
             std::wstring(dll.begin(), dll.end()) + L"\"");
}

// The keys directly under HKEY_CLASSES_ROOT whose names begin with
// "Corvane." (the ProgIDs), as "a b c".
std::string ProgIdKeys() {
  std::string found;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof(name);
    if (RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    if (Lower(name).rfind("corvane.", 0) == 0)
      found += (found.empty() ? "" : " ") + std::string(name);
  }
  return found;
}

// Runs a script in the other bitness's host: its exit code.
DWORD RunInOtherHost(const std::wstring& script) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"corvane-other-bitness.vbs";
  {
    std::wofstream out(path.c_str());
    out << script;
  }
  const DWORD code = Run(L"\"" + OtherHost() + L"\" --timeout " + std::to_wstring(HangBound(60)) +
                         L" \"" + path + L"\"");
  DeleteFileW(path.c_str());
  return code;
}

class Bitness : public ComTest {
 protected:
  void SetUp() override {
    const char* skip = std::getenv("CORVANE_SKIP_X86");
    if (skip && std::string(skip) == "1") {
      GTEST_SKIP()
          << "the x86 DLL is not registered: the x86 layer is skipped (CORVANE_SKIP_X86=1)";
    }
    ComTest::SetUp();
    dll_ = LoadCorvane();
    ASSERT_NE(dll_.registerServer, nullptr);
  }
  void TearDown() override {
    if (!dll_.registerServer) return;  // skipped: nothing was set up
    EXPECT_EQ(dll_.registerServer(), S_OK);
    ComTest::TearDown();
  }
  DllExports dll_;
};

TEST_F(Bitness, EachViewHoldsItsOwnDllAndRemovingOneLeavesTheOther) {
  EXPECT_TRUE(EndsWith(ServerPath(KEY_WOW64_64KEY), "\\build\\x64\\Corvane.dll"))
      << ServerPath(KEY_WOW64_64KEY);
  EXPECT_TRUE(EndsWith(ServerPath(KEY_WOW64_32KEY), "\\build\\x86\\Corvane.dll"))
      << ServerPath(KEY_WOW64_32KEY);

  const REGSAM own = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const std::string otherPath = ServerPath(other);
  ASSERT_EQ(dll_.unregisterServer(), S_OK);
  EXPECT_EQ(ServerPath(own), "<missing>");
  EXPECT_EQ(ServerPath(other), otherPath);
  // The other bitness still creates and uses its objects; a failed check
  // ends its script with exit code 3, an error with 1.
  EXPECT_EQ(RunInOtherHost(L"Set b = CreateObject(\"Corvane.ByteArray\")\r\n"
                           L"b.String = \"ok\"\r\n"
                           L"If b.Length <> 2 Then WScript.Quit 3\r\n"),
            0u);
}

TEST_F(Bitness, RemovingBothLeavesNoClassKeys) {
  const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const std::string otherDll = ServerPath(other);
  ASSERT_TRUE(EndsWith(otherDll, "\\Corvane.dll")) << otherDll;
  ASSERT_NE(ProgIdKeys(), "");

  ASSERT_EQ(dll_.unregisterServer(), S_OK);
  EXPECT_EQ(OtherRegsvr32("/u", otherDll), 0u);
  EXPECT_EQ(ServerPath(KEY_WOW64_64KEY), "<missing>");
  EXPECT_EQ(ServerPath(KEY_WOW64_32KEY), "<missing>");
  EXPECT_EQ(ProgIdKeys(), "");

  // The other bitness registered again, as the run found it; this one is
  // registered again when the test ends.
  EXPECT_EQ(OtherRegsvr32("", otherDll), 0u);
  EXPECT_EQ(ServerPath(other), otherDll);
}

}  // namespace
}  // namespace corvane::test

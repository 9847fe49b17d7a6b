// Registration and removal in the test prefix's registry. Each test leaves
// the library registered, as the test run found it.
#include <string>

#include "Corvane.h"
#include "frame/classtable.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

const char kClassKey[] = "CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}";
const char kClasses[] = "Software\\Classes\\";
// The type library's key for this build's platform, below a classes key.
const std::string kTypeLibKey =
    std::string("TypeLib\\{DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}\\1.2\\409\\") +
    (sizeof(void*) == 8 ? "win64" : "win32");

bool KeyExists(const std::string& path, HKEY root = HKEY_CLASSES_ROOT) {
  UniqueKey key;
  return RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::string Value(const std::string& path, const char* name = nullptr,
                  HKEY root = HKEY_CLASSES_ROOT) {
  char data[1024] = {};
  DWORD size = sizeof(data);
  if (RegGetValueA(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS) {
    return "<missing>";
  }
  return data;
}

// Whether the other bitness's registry view names a server for ByteArray:
// its DLL, registered beside this one, then keeps the ProgIDs both views
// share.
bool OtherBitnessServes() {
  const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  UniqueKey key;
  return RegOpenKeyExA(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\InprocServer32").c_str(), 0,
                       KEY_READ | other, key.put()) == ERROR_SUCCESS;
}

// This build's registration of the type library: its platform's key (a
// 64-bit process also finds the 32-bit registration when its own is gone,
// on Windows as under Wine) and a path the system finds through it.
bool TypeLibRegistered() {
  if (!KeyExists(kTypeLibKey)) return false;
  UniqueBstr path;
  return QueryPathOfRegTypeLib(LIBID_Corvane, 1, 0, 1033, path.put()) == S_OK;
}

class Registration : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    dll_ = LoadCorvane();
    ASSERT_NE(dll_.registerServer, nullptr);
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\Foreign").c_str());
    if (dll_.install) dll_.install(FALSE, L"user");
    EXPECT_EQ(dll_.registerServer(), S_OK);
    ComTest::TearDown();
  }
  std::string ModulePath() const {
    char module[MAX_PATH] = {};
    GetModuleFileNameA(dll_.module, module, MAX_PATH);
    return module;
  }
  DllExports dll_;
};

TEST_F(Registration, RegisterWritesEveryKeyAndRemoveTakesThemAway) {
  ASSERT_EQ(dll_.registerServer(), S_OK);
  char module[MAX_PATH] = {};
  GetModuleFileNameA(dll_.module, module, MAX_PATH);
  const std::string cls = kClassKey;
  EXPECT_EQ(Value("Corvane.ByteArray"), "ByteArray Class");
  EXPECT_EQ(Value("Corvane.ByteArray\\CLSID"), "{0F5E80E1-CA09-4503-886A-09120F9621F4}");
  EXPECT_EQ(Value(kClassKey), "ByteArray Class");
  EXPECT_EQ(Value((cls + "\\ProgID").c_str()), "Corvane.ByteArray");
  EXPECT_EQ(Value((cls + "\\VersionIndependentProgID").c_str()), "Corvane.ByteArray");
  EXPECT_EQ(Value((cls + "\\InprocServer32").c_str()), module);
  EXPECT_EQ(Value((cls + "\\InprocServer32").c_str(), "ThreadingModel"), "both");
  EXPECT_TRUE(TypeLibRegistered());

  EXPECT_EQ(dll_.unregisterServer(), S_OK);
  EXPECT_TRUE(KeyExists("CLSID"));
  EXPECT_EQ(KeyExists("Corvane.ByteArray"), OtherBitnessServes());
  EXPECT_FALSE(KeyExists(kClassKey));
  EXPECT_TRUE(TypeLibRegistered());  // the type library stays registered
  // Removing what is not there is no failure.
  EXPECT_EQ(dll_.unregisterServer(), S_OK);
}

TEST_F(Registration, ForeignSubkeysGoOnRegisterButStayOnRemove) {
  const std::string foreign = std::string(kClassKey) + "\\Foreign";
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, foreign.c_str(), nullptr, REG_SZ, "x", 2),
            ERROR_SUCCESS);
  ASSERT_EQ(dll_.registerServer(), S_OK);
  EXPECT_FALSE(KeyExists(foreign.c_str()));  // stale entries of the class id are gone
  EXPECT_TRUE(KeyExists(kClassKey));

  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, foreign.c_str(), nullptr, REG_SZ, "x", 2),
            ERROR_SUCCESS);
  EXPECT_EQ(dll_.unregisterServer(), S_OK);
  EXPECT_TRUE(KeyExists(foreign.c_str()));
  EXPECT_TRUE(KeyExists(kClassKey));  // kept because it holds the foreign key
  EXPECT_FALSE(KeyExists((std::string(kClassKey) + "\\InprocServer32").c_str()));
  EXPECT_EQ(KeyExists("Corvane.ByteArray"), OtherBitnessServes());
}

TEST_F(Registration, InstallForTheUserWritesTheUsersClassesOnly) {
  ASSERT_NE(dll_.install, nullptr);
  ASSERT_EQ(dll_.registerServer(), S_OK);
  const std::string classes = kClasses;
  const std::string machineTypeLib = Value(classes + kTypeLibKey, nullptr, HKEY_LOCAL_MACHINE);
  ASSERT_EQ(machineTypeLib, ModulePath());

  // The machine-wide registration points elsewhere, so that a per-user write
  // that lands machine-wide shows.
  const std::string machineServer = classes + kClassKey + "\\InprocServer32";
  const std::string elsewhere = "C:\\elsewhere\\Corvane.dll";
  ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, machineServer.c_str(), nullptr, REG_SZ,
                            elsewhere.c_str(), static_cast<DWORD>(elsewhere.size() + 1)),
            ERROR_SUCCESS);

  ASSERT_EQ(dll_.install(TRUE, L"user"), S_OK);
  EXPECT_EQ(Value(classes + "Corvane.LogFile\\CLSID", nullptr, HKEY_CURRENT_USER),
            Value("Corvane.LogFile\\CLSID"));
  EXPECT_EQ(Value(classes + kClassKey + "\\InprocServer32", nullptr, HKEY_CURRENT_USER),
            ModulePath());
  EXPECT_EQ(Value(classes + kClassKey + "\\InprocServer32", "ThreadingModel", HKEY_CURRENT_USER),
            "both");
  EXPECT_EQ(Value(classes + kTypeLibKey, nullptr, HKEY_CURRENT_USER), ModulePath());
  EXPECT_EQ(Value(machineServer, nullptr, HKEY_LOCAL_MACHINE), elsewhere);
  EXPECT_EQ(Value(classes + kTypeLibKey, nullptr, HKEY_LOCAL_MACHINE), machineTypeLib);

  ASSERT_EQ(dll_.install(FALSE, L"User"), S_OK);  // the word in any case
  EXPECT_FALSE(KeyExists(classes + "Corvane.LogFile", HKEY_CURRENT_USER));
  EXPECT_FALSE(KeyExists(classes + kClassKey, HKEY_CURRENT_USER));
  EXPECT_FALSE(
      KeyExists(classes + kTypeLibKey.substr(0, kTypeLibKey.find("\\1.2")), HKEY_CURRENT_USER));
  EXPECT_EQ(Value(machineServer, nullptr, HKEY_LOCAL_MACHINE), elsewhere);
  EXPECT_TRUE(TypeLibRegistered());
  EXPECT_EQ(dll_.install(FALSE, L"user"), S_OK);  // removing what is not there
}

TEST_F(Registration, InstallForAllUsersAndItsRemovalWhichTakesTheTypeLibraryToo) {
  ASSERT_NE(dll_.install, nullptr);
  ASSERT_EQ(dll_.install(FALSE, L""), S_OK);
  EXPECT_FALSE(KeyExists(kClassKey));
  EXPECT_FALSE(TypeLibRegistered());

  ASSERT_EQ(dll_.install(TRUE, nullptr), S_OK);
  EXPECT_EQ(Value(std::string(kClassKey) + "\\InprocServer32"), ModulePath());
  EXPECT_TRUE(TypeLibRegistered());
  EXPECT_FALSE(KeyExists(std::string(kClasses) + kClassKey, HKEY_CURRENT_USER));

  ASSERT_EQ(dll_.install(FALSE, nullptr), S_OK);
  EXPECT_EQ(KeyExists("Corvane.ByteArray"), OtherBitnessServes());
  EXPECT_FALSE(TypeLibRegistered());
  EXPECT_EQ(dll_.install(FALSE, L""), S_OK);  // removing what is not there
}

TEST_F(Registration, InstallRefusesOtherCommandLines) {
  ASSERT_NE(dll_.install, nullptr);
  for (const wchar_t* commandLine : {L"machine", L"/user", L"user ", L"users"}) {
    EXPECT_EQ(dll_.install(TRUE, commandLine), E_INVALIDARG) << commandLine;
    EXPECT_EQ(dll_.install(FALSE, commandLine), E_INVALIDARG) << commandLine;
  }
  EXPECT_FALSE(KeyExists(std::string(kClasses) + kClassKey, HKEY_CURRENT_USER));
}

// A copy of the library in a folder named in Cyrillic and Greek letters,
// which no ANSI code page holds together: registration records its path
// whole, every class is created from it, and removal takes its keys away.
TEST_F(Registration, RegistersFromAFolderNamedInAnyScript) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) +
                              L"\x041a\x043e\x0440\x0432\x0435\x0439\x043d"
                              L" \x03a9"
                              L"mega";
  const std::wstring copy = folder + L"\\Corvane.dll";
  wchar_t original[MAX_PATH] = {};
  GetModuleFileNameW(dll_.module, original, MAX_PATH);
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(original, copy.c_str(), FALSE)) << GetLastError();

  HMODULE module = LoadLibraryW(copy.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  using Entry = HRESULT(__stdcall*)();
  const auto registerServer =
      reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  const auto unregisterServer = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);

  EXPECT_EQ(registerServer(), S_OK);
  wchar_t server[1024] = {};
  DWORD size = sizeof(server);
  EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT,
                         L"CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}\\InprocServer32", nullptr,
                         RRF_RT_REG_SZ, nullptr, server, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(server), copy);
  for (int i = 0; i < corvane::ClassCount(); ++i) {
    const ClassEntry& entry = corvane::ClassTable()[i];
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(*entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK)
        << entry.name;
    if (object) object->Release();
  }
  EXPECT_EQ(unregisterServer(), S_OK);
  EXPECT_FALSE(KeyExists(kClassKey));

  CoFreeUnusedLibraries();
  FreeLibrary(module);
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace corvane::test

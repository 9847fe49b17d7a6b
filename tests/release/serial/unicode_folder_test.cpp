// An installation folder whose name the ANSI code page cannot write (a user
// profile under %LOCALAPPDATA% named in another script): registration
// records the DLL's path exactly, for the classes and the type library, and
// a script host loads the objects from there. The test leaves the library
// registered from its build folder, as the test run found it.
#include <string>

#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

const wchar_t kServerKey[] = L"CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}\\InprocServer32";

std::wstring RegisteredServer() {
  wchar_t data[1024] = {};
  DWORD size = sizeof(data);
  if (RegGetValueW(HKEY_CLASSES_ROOT, kServerKey, nullptr, RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS) {
    return L"<missing>";
  }
  return data;
}

class UnicodeFolder : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    original_ = LoadCorvane();
    ASSERT_NE(original_.registerServer, nullptr);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // Polish and Greek letters: outside code page 1252.
    folder_ = std::wstring(temp) + L"Corvane \u0141\u00f3d\u017a \u03a9\\";
    copy_ = folder_ + L"Corvane.dll";
    CreateDirectoryW(folder_.c_str(), nullptr);
    wchar_t source[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(original_.module, source, MAX_PATH), 0u);
    ASSERT_TRUE(CopyFileW(source, copy_.c_str(), FALSE));
  }
  void TearDown() override {
    if (copied_) {
      auto unregister = reinterpret_cast<HRESULT(__stdcall*)()>(
          reinterpret_cast<void*>(GetProcAddress(copied_, "DllUnregisterServer")));
      if (unregister) unregister();
      CoFreeUnusedLibraries();
      FreeLibrary(copied_);
    }
    EXPECT_EQ(original_.registerServer(), S_OK);
    ComTest::TearDown();
    DeleteFileW(copy_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  DllExports original_;
  HMODULE copied_ = nullptr;
  std::wstring folder_, copy_;
};

TEST_F(UnicodeFolder, RegistrationRecordsThePathExactlyAndObjectsLoadFromThere) {
  copied_ = LoadLibraryW(copy_.c_str());
  ASSERT_NE(copied_, nullptr);
  auto registerServer = reinterpret_cast<HRESULT(__stdcall*)()>(
      reinterpret_cast<void*>(GetProcAddress(copied_, "DllRegisterServer")));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);

  EXPECT_EQ(lstrcmpiW(RegisteredServer().c_str(), copy_.c_str()), 0) << RegisteredServer();
  UniqueBstr library;
  ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_Corvane, 1, 0, 1033, library.put()), S_OK);
  const std::wstring libraryPath = library.get();
  EXPECT_NE(libraryPath.find(L"\\Corvane \u0141\u00f3d\u017a \u03a9\\Corvane.dll"),
            std::wstring::npos)
      << libraryPath;

  ComPtr<IDispatch> bytes = CreateObject(L"Corvane.ByteArray");
  ASSERT_TRUE(bytes);
  ASSERT_EQ(Put(bytes.get(), L"String", {Arg(L"abc")}).hr, S_OK);
  EXPECT_EQ(Bstr(Get(bytes.get(), L"Base64String").value.get()), L"YWJj");
}

}  // namespace
}  // namespace corvane::test

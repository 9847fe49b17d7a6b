// Registration and removal in the test prefix's registry. Each test leaves
// the library registered, as the test run found it.
#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

const char kClassKey[] = "CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}";

bool KeyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::string Value(const char* path, const char* name = nullptr) {
  char data[1024] = {};
  DWORD size = sizeof(data);
  if (RegGetValueA(HKEY_CLASSES_ROOT, path, name, RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS) {
    return "<missing>";
  }
  return data;
}

bool TypeLibRegistered() {
  BSTR path = nullptr;
  const HRESULT hr = QueryPathOfRegTypeLib(LIBID_Corvane, 1, 0, 1033, &path);
  SysFreeString(path);
  return hr == S_OK;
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
    EXPECT_EQ(dll_.registerServer(), S_OK);
    ComTest::TearDown();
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
  EXPECT_FALSE(KeyExists("Corvane.ByteArray"));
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
  EXPECT_FALSE(KeyExists("Corvane.ByteArray"));
}

}  // namespace
}  // namespace corvane::test

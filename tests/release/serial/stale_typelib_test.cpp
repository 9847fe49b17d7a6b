// A machine that had Corvane 2.0 keeps its type library (version 1.0) in the
// registry, registered from another folder, or pointing at a file that is
// gone. The objects describe themselves from their own module all the same:
// every class is created by ProgID, answers with its own default interface
// and resolves every member of it. Each test leaves the registration as the
// test run found it.
#include <string>
#include <vector>

#include "Corvane.h"
#include "frame/classtable.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

const wchar_t kLibraryKey[] = L"Software\\Classes\\TypeLib\\{DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}";

// The folder of this test program, with a trailing separator.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The default interface of a class as the DLL's own library declares it.
IID DefaultInterface(ITypeLib* lib, const CLSID& clsid) {
  ComPtr<ITypeInfo> coclass;
  if (FAILED(lib->GetTypeInfoOfGuid(clsid, coclass.put()))) return GUID_NULL;
  TYPEATTR* attr = nullptr;
  if (FAILED(coclass->GetTypeAttr(&attr))) return GUID_NULL;
  const WORD count = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> iface;
    if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT) ||
        FAILED(coclass->GetRefTypeOfImplType(i, &ref)) ||
        FAILED(coclass->GetRefTypeInfo(ref, iface.put())) || FAILED(iface->GetTypeAttr(&attr))) {
      continue;
    }
    const IID iid = attr->guid;
    iface->ReleaseTypeAttr(attr);
    return iid;
  }
  return GUID_NULL;
}

// Where an old registration can leave the 1.0 library.
enum class OldLibrary { InAnotherFolder, FileGone };

class StaleTypeLibrary : public ComTest, public ::testing::WithParamInterface<OldLibrary> {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    dll_ = LoadCorvane();
    ASSERT_NE(dll_.registerServer, nullptr);
    // The 2.0 library, copied to a folder of its own and registered from
    // there, as 2.0's regsvr32 did.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    oldFolder_ = std::wstring(temp) + L"Corvane 2.0\\";
    oldFile_ = oldFolder_ + L"Corvane.tlb";
    CreateDirectoryW(oldFolder_.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"fixtures\\Corvane-2.0.tlb").c_str(),
                          oldFile_.c_str(), FALSE));
    {
      ComPtr<ITypeLib> old;
      ASSERT_EQ(LoadTypeLibEx(oldFile_.c_str(), REGKIND_REGISTER, old.put()), S_OK);
      TLIBATTR* attr = nullptr;
      ASSERT_EQ(old->GetLibAttr(&attr), S_OK);
      EXPECT_EQ(attr->wMajorVerNum, 1);
      EXPECT_EQ(attr->wMinorVerNum, 0);
      old->ReleaseTLibAttr(attr);
    }
    UniqueBstr path;
    ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_Corvane, 1, 0, 1033, path.put()), S_OK);
    // (Wine writes the path in its long form, \\?\C:\...)
    EXPECT_NE(std::wstring(path.get()).find(L"\\Corvane 2.0\\Corvane.tlb"), std::wstring::npos)
        << std::wstring(path.get()).c_str();
    if (GetParam() == OldLibrary::FileGone) {
      CoFreeUnusedLibraries();
      ASSERT_TRUE(DeleteFileW(oldFile_.c_str()));
    }
  }
  void TearDown() override {
    // In both registry views: Wine keeps the type library keys in each.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      UniqueKey key;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLibraryKey, 0, KEY_ALL_ACCESS | view, key.put()) ==
          ERROR_SUCCESS) {
        RegDeleteTreeW(key.get(), L"1.0");
      }
    }
    DeleteFileW(oldFile_.c_str());
    RemoveDirectoryW(oldFolder_.c_str());
    // The library's own registration again (the old one rewrote the
    // interface keys).
    EXPECT_EQ(dll_.registerServer(), S_OK);
    ComTest::TearDown();
  }
  DllExports dll_;
  std::wstring oldFolder_, oldFile_;
};

TEST_P(StaleTypeLibrary, EveryClassDescribesItselfFromItsOwnModule) {
  wchar_t dllPath[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(dll_.module, dllPath, MAX_PATH), 0u);
  ComPtr<ITypeLib> own;
  ASSERT_EQ(LoadTypeLibEx(dllPath, REGKIND_NONE, own.put()), S_OK);

  for (int c = 0; c < ClassCount(); ++c) {
    const ClassEntry& entry = ClassTable()[c];
    const std::string name = entry.name;
    SCOPED_TRACE(name);
    const std::wstring progId = L"Corvane." + std::wstring(name.begin(), name.end());
    ComPtr<IDispatch> object = CreateObject(progId.c_str());
    ASSERT_TRUE(object);

    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    const IID described = attr->guid;
    const WORD functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    EXPECT_TRUE(IsEqualGUID(described, DefaultInterface(own.get(), *entry.clsid)));

    // Every member of that interface, the newest included, by name.
    for (UINT i = 0; i < functions; ++i) {
      FUNCDESC* func = nullptr;
      ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
      const MEMBERID expected = func->memid;
      info->ReleaseFuncDesc(func);
      UniqueBstr member;
      ASSERT_EQ(info->GetDocumentation(expected, member.put(), nullptr, nullptr, nullptr), S_OK);
      LPOLESTR names[] = {member.get()};
      DISPID id = DISPID_UNKNOWN;
      EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK)
          << "member " << i;
      EXPECT_EQ(id, expected) << "member " << i;
    }
  }

  // A member that 2.0 did not have, called late-bound.
  ComPtr<IDispatch> bytes = CreateObject(L"Corvane.ByteArray");
  ASSERT_TRUE(bytes);
  ASSERT_EQ(Put(bytes.get(), L"String", {Arg(L"abc")}).hr, S_OK);
  const CallResult base64 = Get(bytes.get(), L"Base64String");
  ASSERT_EQ(base64.hr, S_OK);
  EXPECT_EQ(Bstr(base64.value.get()), L"YWJj");
}

INSTANTIATE_TEST_SUITE_P(OldRegistration, StaleTypeLibrary,
                         ::testing::Values(OldLibrary::InAnotherFolder, OldLibrary::FileGone),
                         [](const ::testing::TestParamInfo<OldLibrary>& p) {
                           return p.param == OldLibrary::FileGone ? std::string("FileGone")
                                                                  : std::string("InAnotherFolder");
                         });

}  // namespace
}  // namespace corvane::test

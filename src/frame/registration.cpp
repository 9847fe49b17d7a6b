#include "frame/registration.h"

#include <oleauto.h>

#include <string>
#include <vector>

#include "frame/classtable.h"
#include "frame/errors.h"
#include "frame/module.h"
#include "frame/portable/regscript.h"
#include "frame/raii.h"

// Part of oleaut32 since Windows Vista; mingw-w64's oleauto.h does not
// declare them.
extern "C" {
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* fullPath, OLECHAR* helpDir);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid,
                                        SYSKIND syskind);
}

namespace corvane {

namespace {

void CloseKey(HKEY key) { RegCloseKey(key); }
using UniqueKey = UniqueResource<HKEY, CloseKey>;

// Text between the registration scripts (UTF-8) and the system's wide
// functions.
std::string Utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  return w;
}

bool IsProtectedKeyName(const std::string& name) {
  return lstrcmpiA(name.c_str(), "CLSID") == 0 || lstrcmpiA(name.c_str(), "TYPELIB") == 0;
}

// Values go in as UTF-16: the library's path may hold characters that the
// ANSI code page cannot write.
LONG SetString(HKEY key, const char* name, const std::string& data) {
  const std::wstring wideData = Wide(data);
  return RegSetValueExW(key, name ? Wide(name).c_str() : nullptr, 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wideData.c_str()),
                        static_cast<DWORD>((wideData.size() + 1) * sizeof(wchar_t)));
}

// Deletes a key with everything below it.
LONG DeleteTree(HKEY parent, const std::string& name) {
  {
    UniqueKey key;
    LONG rc = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, key.put());
    if (rc != ERROR_SUCCESS) return rc;
    char child[256];
    for (;;) {
      DWORD size = sizeof(child);
      rc = RegEnumKeyExA(key.get(), 0, child, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) break;
      if (DeleteTree(key.get(), child) != ERROR_SUCCESS) break;
    }
  }
  return RegDeleteKeyA(parent, name.c_str());
}

HRESULT RegisterKeys(HKEY parent, const std::vector<RegKey>& keys) {
  for (const RegKey& k : keys) {
    if (k.forceRemove && !IsProtectedKeyName(k.name)) DeleteTree(parent, k.name);
    UniqueKey key;
    if (RegCreateKeyExA(parent, k.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
      return DISP_E_EXCEPTION;
    }
    if (k.hasDefault) SetString(key.get(), nullptr, k.defaultValue);
    for (const RegValue& v : k.values) SetString(key.get(), v.name.c_str(), v.data);
    RETURN_IF_FAILED(RegisterKeys(key.get(), k.subkeys));
  }
  return S_OK;
}

// Depth first; keys that still hold subkeys the script does not list stay.
void RemoveKeys(HKEY parent, const std::vector<RegKey>& keys) {
  for (const RegKey& k : keys) {
    {
      UniqueKey key;
      if (RegOpenKeyExA(parent, k.name.c_str(), 0, KEY_READ | KEY_WRITE, key.put()) !=
          ERROR_SUCCESS) {
        continue;  // already missing
      }
      for (const RegValue& v : k.values) RegDeleteValueA(key.get(), v.name.c_str());
      RemoveKeys(key.get(), k.subkeys);
      if (k.noRemove) continue;
      DWORD subkeys = 0;
      if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
          subkeys != 0) {
        continue;
      }
    }
    RegDeleteKeyA(parent, k.name.c_str());
  }
}

// The type library embedded in the library's file (or, failing that, in a
// ".tlb" file beside it), the path it was loaded from and its help folder:
// that path up to its last separator.
struct OwnTypeLibrary {
  ComPtr<ITypeLib> lib;
  std::wstring path;
  std::wstring helpDir;

  HRESULT Load() {
    const std::wstring module = Module::ThisImagePath();
    path = module;
    HRESULT hr = LoadTypeLib(path.c_str(), lib.put());
    if (FAILED(hr)) {
      std::wstring tlb = module;
      const size_t slash = tlb.find_last_of(L"\\/:");
      const size_t dot = tlb.find_last_of(L'.');
      if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) tlb.erase(dot);
      tlb += L".tlb";
      path = tlb;
      RETURN_IF_FAILED(LoadTypeLib(path.c_str(), lib.put()));
    }
    helpDir = path;
    const size_t end = helpDir.find_last_of(L"\\/:");
    helpDir.erase(end == std::wstring::npos ? 0 : end + 1);
    return S_OK;
  }
};

// Removes the registration of the library's own type library (its identity,
// version, locale and platform as the embedded library states them).
template <class Unregister>
HRESULT UnregisterTypeLibrary(Unregister unregister) {
  OwnTypeLibrary own;
  RETURN_IF_FAILED(own.Load());
  LibAttr attr(own.lib.get());
  RETURN_IF_FAILED(own.lib->GetLibAttr(attr.put()));
  return unregister(*attr.get());
}

// The current user's classes key, HKEY_CURRENT_USER\Software\Classes.
HRESULT OpenUserClasses(UniqueKey* key) {
  const LONG rc =
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, key->put(), nullptr);
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// Runs body with HKEY_CLASSES_ROOT mapped to the current user's classes key
// in this process. The per-user type library functions are meant to write
// there themselves; with the mapping they do so also where a runtime makes
// them fall back to the machine-wide functions, which write through
// HKEY_CLASSES_ROOT. The mapping holds for every thread of the process while
// body runs, which suits the short registration calls of an installer.
template <class Body>
HRESULT WithUserClassesRoot(HKEY userClasses, Body body) {
  const LONG rc = RegOverridePredefKey(HKEY_CLASSES_ROOT, userClasses);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  struct Restore {
    ~Restore() { RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr); }
  } restore;
  return body();
}

}  // namespace

HRESULT ApplyRegistrationScript(UINT resourceId, ScriptMode mode, HKEY root) {
  HINSTANCE module = Module::ThisImage();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(resourceId), "REGISTRY");
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return SystemErrorResult(GetLastError() ? GetLastError() : ERROR_RESOURCE_NOT_FOUND);
  const std::string text(static_cast<const char*>(bytes), SizeofResource(module, found));

  std::vector<RegKey> keys;
  std::string error;
  if (!ParseRegScript(text, {{"MODULE", Utf8(Module::ThisImagePath())}}, &keys, &error)) {
    return SystemErrorResult(ERROR_INVALID_DATA);
  }
  if (mode == ScriptMode::Register) return RegisterKeys(root, keys);
  RemoveKeys(root, keys);
  return S_OK;
}

HRESULT RegisterTypeLibrary() {
  OwnTypeLibrary own;
  RETURN_IF_FAILED(own.Load());
  return RegisterTypeLib(own.lib.get(), &own.path[0], &own.helpDir[0]);
}

HRESULT RegisterClasses(HKEY root) {
  for (int i = 0; i < ClassCount(); ++i) {
    RETURN_IF_FAILED(
        ApplyRegistrationScript(ClassTable()[i].registryScriptId, ScriptMode::Register, root));
  }
  return S_OK;
}

void RemoveClasses(HKEY root) {
  for (int i = 0; i < ClassCount(); ++i) {
    ApplyRegistrationScript(ClassTable()[i].registryScriptId, ScriptMode::Remove, root);
  }
}

HRESULT RegisterServer() {
  const HRESULT hr = RegisterClasses(HKEY_CLASSES_ROOT);
  return FAILED(hr) ? hr : RegisterTypeLibrary();
}

HRESULT UnregisterServer() {
  RemoveClasses(HKEY_CLASSES_ROOT);
  return S_OK;
}

HRESULT InstallServer(bool install, const wchar_t* commandLine) {
  if (commandLine && *commandLine) {
    if (lstrcmpiW(commandLine, L"user") != 0) return E_INVALIDARG;
    return install ? RegisterForUser() : UnregisterForUser();
  }
  if (install) return RegisterServer();
  UnregisterServer();
  UnregisterTypeLibrary([](const TLIBATTR& a) {
    return UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
  });
  return S_OK;
}

HRESULT RegisterForUser() {
  UniqueKey classes;
  RETURN_IF_FAILED(OpenUserClasses(&classes));
  RETURN_IF_FAILED(RegisterClasses(classes.get()));
  OwnTypeLibrary own;
  RETURN_IF_FAILED(own.Load());
  return WithUserClassesRoot(classes.get(), [&] {
    return RegisterTypeLibForUser(own.lib.get(), &own.path[0], &own.helpDir[0]);
  });
}

HRESULT UnregisterForUser() {
  UniqueKey classes;
  if (FAILED(OpenUserClasses(&classes))) return S_OK;
  RemoveClasses(classes.get());
  WithUserClassesRoot(classes.get(), [] {
    return UnregisterTypeLibrary([](const TLIBATTR& a) {
      return UnRegisterTypeLibForUser(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
    });
  });
  return S_OK;
}

}  // namespace corvane

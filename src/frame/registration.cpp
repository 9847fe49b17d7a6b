#include "frame/registration.h"

#include <oleauto.h>

#include <string>
#include <vector>

#include "frame/classtable.h"
#include "frame/errors.h"
#include "frame/module.h"
#include "frame/portable/regscript.h"
#include "frame/portable/utf8.h"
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

// Registration scripts are parsed as UTF-8 (their own text is ASCII; the
// library's path may hold any character) and reach the registry as UTF-16
// through the wide functions: no code page stands between a name and the
// system.
std::wstring FromUtf8(const std::string& s) {
  const std::u16string text = utf8::Decoded(s, utf8::LoneSurrogate::kRefuse);
  return std::wstring(text.begin(), text.end());
}

// Empty when the text cannot be UTF-8 (an unpaired surrogate).
std::string ToUtf8(const std::wstring& w) {
  std::string s;
  if (!utf8::Encode(reinterpret_cast<const char16_t*>(w.data()), w.size(),
                    utf8::LoneSurrogate::kRefuse, &s)) {
    return std::string();
  }
  return s;
}

bool IsProtectedKeyName(const std::wstring& name) {
  return lstrcmpiW(name.c_str(), L"CLSID") == 0 || lstrcmpiW(name.c_str(), L"TYPELIB") == 0;
}

LONG SetString(HKEY key, const std::wstring& name, const std::wstring& data) {
  return RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// Deletes a key with everything below it.
LONG DeleteTree(HKEY parent, const std::wstring& name) {
  {
    UniqueKey key;
    LONG rc = RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, key.put());
    if (rc != ERROR_SUCCESS) return rc;
    wchar_t child[256];
    for (;;) {
      DWORD size = ARRAYSIZE(child);
      rc = RegEnumKeyExW(key.get(), 0, child, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) break;
      if (DeleteTree(key.get(), child) != ERROR_SUCCESS) break;
    }
  }
  return RegDeleteKeyW(parent, name.c_str());
}

HRESULT RegisterKeys(HKEY parent, const std::vector<RegKey>& keys) {
  for (const RegKey& k : keys) {
    const std::wstring name = FromUtf8(k.name);
    if (k.forceRemove && !IsProtectedKeyName(name)) DeleteTree(parent, name);
    UniqueKey key;
    if (RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
      return DISP_E_EXCEPTION;
    }
    if (k.hasDefault && SetString(key.get(), L"", FromUtf8(k.defaultValue)) != ERROR_SUCCESS) {
      return DISP_E_EXCEPTION;
    }
    for (const RegValue& v : k.values) {
      if (SetString(key.get(), FromUtf8(v.name), FromUtf8(v.data)) != ERROR_SUCCESS) {
        return DISP_E_EXCEPTION;
      }
    }
    RETURN_IF_FAILED(RegisterKeys(key.get(), k.subkeys));
  }
  return S_OK;
}

// Depth first; keys that still hold subkeys the script does not list stay.
void RemoveKey(HKEY parent, const RegKey& k) {
  const std::wstring name = FromUtf8(k.name);
  {
    UniqueKey key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, key.put()) != ERROR_SUCCESS) {
      return;  // already missing
    }
    for (const RegValue& v : k.values) RegDeleteValueW(key.get(), FromUtf8(v.name).c_str());
    for (const RegKey& subkey : k.subkeys) RemoveKey(key.get(), subkey);
    if (k.noRemove) return;
    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys != 0) {
      return;
    }
  }
  RegDeleteKeyW(parent, name.c_str());
}

// The class a key names by ProgID: the default value of its CLSID subkey
// (empty for any other key).
std::string ClassNamedBy(const RegKey& k) {
  for (const RegKey& subkey : k.subkeys) {
    if (subkey.hasDefault && lstrcmpiW(FromUtf8(subkey.name).c_str(), L"CLSID") == 0) {
      return subkey.defaultValue;
    }
  }
  return std::string();
}

// Whether a registry view of root, the 64-bit or the 32-bit one, still names
// a server for the class. Class ids live in each view apart; ProgIDs live in
// the part both views share.
bool ServedInAnyView(HKEY root, const std::string& clsid) {
  const std::wstring server = L"CLSID\\" + FromUtf8(clsid) + L"\\InprocServer32";
  for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    UniqueKey key;
    if (RegOpenKeyExW(root, server.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS) {
      return true;
    }
  }
  return false;
}

// Removes the script's keys from this process's registry view: the class
// ids first, then the ProgIDs that no view's class id still serves. The DLL
// of the other bitness, registered beside this one, keeps its ProgIDs; the
// last one removed takes them along.
void RemoveKeys(HKEY root, const std::vector<RegKey>& keys) {
  std::vector<const RegKey*> progIds;
  for (const RegKey& k : keys) {
    if (ClassNamedBy(k).empty()) {
      RemoveKey(root, k);
    } else {
      progIds.push_back(&k);
    }
  }
  for (const RegKey* k : progIds) {
    if (!ServedInAnyView(root, ClassNamedBy(*k))) RemoveKey(root, *k);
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
    if (module.empty()) return SystemErrorResult(ERROR_INVALID_NAME);
    path = module;
    HRESULT hr = LoadTypeLib(path.c_str(), lib.put());
    if (FAILED(hr)) {
      std::wstring tlb = module;
      const size_t slash = tlb.find_last_of(L"\\/:");
      const size_t dot = tlb.find_last_of(L'.');
      if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
        tlb.erase(dot);
      }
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
      RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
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
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"REGISTRY");
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return SystemErrorResult(GetLastError() ? GetLastError() : ERROR_RESOURCE_NOT_FOUND);
  const std::string text(static_cast<const char*>(bytes), SizeofResource(module, found));

  const std::string path = ToUtf8(Module::ThisImagePath());
  if (path.empty()) return SystemErrorResult(ERROR_INVALID_NAME);
  std::vector<RegKey> keys;
  std::string error;
  if (!ParseRegScript(text, {{"MODULE", path}}, &keys, &error)) {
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

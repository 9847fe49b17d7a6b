// Writes the registry entries that a Corvane.dll writes when it registers
// itself for all users, as a WiX include file of RegistryValue elements for
// the MSI package, so that the package registers exactly what regsvr32
// would, without running the DLL at install time:
//   regdump DLL FILEID DIRID OUT.wxi
// The DLL registers into a scratch key that stands in for
// HKEY_CLASSES_ROOT in this process (its class scripts and its type
// library both write there). Data that names the DLL's path becomes
// [#FILEID] (the installed file), data that names its folder [DIRID] (the
// installed folder); the installer fills both in. Run by the build under
// Wine, once per bitness with the regdump of that bitness.
// Exit code 0 when written, 1 on failure (reason on standard error), 2 for a
// wrong command line.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "frame/raii.h"

namespace {

struct Entry {
  std::wstring key, name, type, value;
  bool isDefault;
};

std::wstring Lower(std::wstring s) {
  CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
  return s;
}

std::wstring Xml(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s) {
    const wchar_t* entity = c == L'&'   ? L"&amp;"
                            : c == L'<' ? L"&lt;"
                            : c == L'>' ? L"&gt;"
                            : c == L'"' ? L"&quot;"
                                        : nullptr;
    if (entity) {
      out += entity;
    } else {
      out += c;
    }
  }
  return out;
}

// Brackets are the installer's own syntax in formatted text: written as
// [\[] and [\]].
std::wstring Formatted(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s) {
    if (c == L'[') {
      out += L"[\\[]";
    } else if (c == L']') {
      out += L"[\\]]";
    } else {
      out += c;
    }
  }
  return out;
}

struct Dumper {
  std::wstring dll, folder, fileId, dirId;
  std::vector<Entry> entries;
  std::wstring error;

  std::wstring Data(const std::wstring& data) const {
    const std::wstring low = Lower(data);
    if (low == Lower(dll)) return L"[#" + fileId + L"]";
    if (low == Lower(folder) || low + L"\\" == Lower(folder)) return L"[" + dirId + L"]";
    return Formatted(data);
  }

  bool Walk(HKEY key, const std::wstring& path) {
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      error = L"cannot read " + path;
      return false;
    }
    if (subkeys == 0 && values == 0 && !path.empty()) {
      error = L"empty key " + path + L" (the package writes values only)";
      return false;
    }
    for (DWORD i = 0; i < values; ++i) {
      wchar_t name[16384];
      DWORD nameSize = 16384, type = 0, size = 0;
      if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        error = L"cannot read a value of " + path;
        return false;
      }
      std::vector<BYTE> data(size + sizeof(wchar_t) * 2);
      nameSize = 16384;
      if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data.data(), &size) !=
          ERROR_SUCCESS) {
        error = L"cannot read a value of " + path;
        return false;
      }
      Entry e{path, name, L"", L"", nameSize == 0};
      if (type == REG_SZ || type == REG_EXPAND_SZ) {
        e.type = type == REG_SZ ? L"string" : L"expandable";
        e.value = Data(reinterpret_cast<const wchar_t*>(data.data()));
      } else if (type == REG_DWORD) {
        e.type = L"integer";
        e.value = std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
      } else {
        error = L"value of type " + std::to_wstring(type) + L" in " + path;
        return false;
      }
      entries.push_back(e);
    }
    for (DWORD i = 0; i < subkeys; ++i) {
      wchar_t name[256];
      DWORD nameSize = 256;
      if (RegEnumKeyExW(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        error = L"cannot list " + path;
        return false;
      }
      corvane::UniqueKey child;
      if (RegOpenKeyExW(key, name, 0, KEY_READ, child.put()) != ERROR_SUCCESS) {
        error = L"cannot open " + path + L"\\" + name;
        return false;
      }
      if (!Walk(child.get(), path.empty() ? name : path + L"\\" + name)) return false;
    }
    return true;
  }
};

// The type library's own keys, as RegisterTypeLib writes them from the
// library embedded in the DLL: the version key with the library's help
// string, the file for its locale and platform, FLAGS and HELPDIR. (Wine's
// RegisterTypeLib does not write them through a replaced classes root, so
// they are written from the library here on every system.)
bool AddTypeLibrary(Dumper& d) {
  corvane::ComPtr<ITypeLib> lib;
  if (FAILED(LoadTypeLibEx(d.dll.c_str(), REGKIND_NONE, lib.put()))) {
    d.error = L"the DLL has no type library";
    return false;
  }
  corvane::LibAttr attr(lib.get());
  corvane::UniqueBstr doc;
  const bool ok = SUCCEEDED(lib->GetLibAttr(attr.put())) &&
                  SUCCEEDED(lib->GetDocumentation(-1, nullptr, doc.put(), nullptr, nullptr));
  if (!ok) {
    d.error = L"cannot read the type library";
    return false;
  }
  wchar_t guid[40] = {};
  StringFromGUID2(attr->guid, guid, 40);
  wchar_t version[32], locale[16];
  std::swprintf(version, 32, L"%x.%x", attr->wMajorVerNum, attr->wMinorVerNum);
  std::swprintf(locale, 16, L"%lx", static_cast<unsigned long>(attr->lcid));
  const std::wstring key = L"TypeLib\\" + std::wstring(guid) + L"\\" + version;
  const wchar_t* platform = attr->syskind == SYS_WIN64 ? L"win64" : L"win32";
  d.entries.push_back({key, L"", L"string", Formatted(doc ? doc.get() : L""), true});
  d.entries.push_back(
      {key + L"\\" + locale + L"\\" + platform, L"", L"string", d.Data(d.dll), true});
  d.entries.push_back({key + L"\\FLAGS", L"", L"string", std::to_wstring(attr->wLibFlags), true});
  d.entries.push_back({key + L"\\HELPDIR", L"", L"string", d.Data(d.folder), true});
  return true;
}

bool WriteUtf8(const std::wstring& file, const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? n : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n,
                        nullptr, nullptr);
  }
  FILE* f = _wfopen(file.c_str(), L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::wstring Hex(HRESULT hr) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%08lX", static_cast<unsigned long>(hr));
  return text;
}

int Fail(const std::wstring& why) {
  std::fwprintf(stderr, L"regdump: %ls\n", why.c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fwprintf(stderr, L"usage: regdump DLL FILEID DIRID OUT.wxi\n");
    return 2;
  }
  Dumper d;
  wchar_t full[MAX_PATH] = {};
  if (!GetFullPathNameW(argv[1], MAX_PATH, full, nullptr)) return Fail(L"bad path");
  d.fileId = argv[2];
  d.dirId = argv[3];

  HMODULE dll = LoadLibraryW(full);
  if (!dll) return Fail(L"cannot load " + std::wstring(full));
  wchar_t loaded[MAX_PATH] = {};
  GetModuleFileNameW(dll, loaded, MAX_PATH);
  d.dll = loaded;
  d.folder = d.dll.substr(0, d.dll.find_last_of(L'\\') + 1);
  auto registerServer = reinterpret_cast<HRESULT(__stdcall*)()>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
  if (!registerServer) return Fail(L"no DllRegisterServer");

  // A key of this process's own: builds may run several regdumps at once.
  const std::wstring scratchName =
      L"Software\\Corvane regdump " + std::to_wstring(GetCurrentProcessId());
  const wchar_t* scratchKey = scratchName.c_str();
  RegDeleteTreeW(HKEY_CURRENT_USER, scratchKey);
  corvane::UniqueKey scratch;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, scratchKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, scratch.put(), nullptr) != ERROR_SUCCESS) {
    return Fail(L"cannot create the scratch key");
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HRESULT hr = E_FAIL;
  if (RegOverridePredefKey(HKEY_CLASSES_ROOT, scratch.get()) == ERROR_SUCCESS) {
    hr = registerServer();
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  }
  const bool walked = SUCCEEDED(hr) && d.Walk(scratch.get(), L"");
  scratch.reset();  // closed before the tree is deleted
  RegDeleteTreeW(HKEY_CURRENT_USER, scratchKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, scratchKey);
  CoUninitialize();
  if (FAILED(hr)) return Fail(L"DllRegisterServer failed: 0x" + Hex(hr));
  if (!walked) return Fail(d.error);
  for (const Entry& e : d.entries) {
    if (e.key.compare(0, 8, L"TypeLib\\") == 0)
      return Fail(L"type library keys came through: " + e.key);
  }
  if (!AddTypeLibrary(d)) return Fail(d.error);
  if (d.entries.empty()) return Fail(L"the DLL registered nothing");

  std::wstring text =
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      L"<!-- Generated by regdump from what the DLL registers; not edited by hand. -->\n"
      L"<Include>\n";
  for (const Entry& e : d.entries) {
    text += L"  <RegistryValue Root=\"HKCR\" Key=\"" + Xml(Formatted(e.key)) + L"\"";
    if (!e.isDefault) text += L" Name=\"" + Xml(Formatted(e.name)) + L"\"";
    text += L" Type=\"" + e.type + L"\" Value=\"" + Xml(e.value) + L"\" />\n";
  }
  text += L"</Include>\n";
  if (!WriteUtf8(argv[4], text)) return Fail(L"cannot write " + std::wstring(argv[4]));
  return 0;
}

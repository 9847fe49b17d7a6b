// INIFile: the wide profile functions of the system. Names, values and the
// file name reach them as the script wrote them; the system keeps reading
// and writing a file in its own encoding (an ANSI file stays one). A file
// name chooses the private profile functions; without one the system's own
// profile is used.
#include "profile/inifile.h"

#include <cwchar>
#include <string>

#include "frame/classes.h"
#include "frame/dispatch.h"
#include "frame/names.h"
#include "frame/raii.h"
#include "frame/values.h"
#include "profile/inifile_failures.h"

namespace corvane {

namespace {

constexpr DWORD kFirstReadSize = 128;
constexpr DWORD kSecondReadSize = 65536;

// Parameters of those members that may be Null, by position: AppName and
// KeyName of both, and Value of WriteProfileString.
constexpr UINT kAppNameParam = 0;
constexpr UINT kKeyNameParam = 1;
constexpr UINT kValueParam = 2;
constexpr UINT kMostParams = 4;

// Null strings stay null pointers, which the profile functions read as "the
// whole section", "all sections" or "delete". A section, key or file name
// that holds a NUL would name another section, key or file: refused. A value
// or default ends at its first NUL, as the system reads it.
HRESULT RefuseNulInNames(const NameText& app, const NameText& key, const NameText& file) {
  if (app.holdsNul() || key.holdsNul()) return RefuseNul(INIFile::Clsid(), NameKind::ProfileName);
  if (file.holdsNul()) return RefuseNul(INIFile::Clsid(), NameKind::FileName);
  return S_OK;
}

// The file that the profile functions work on, found as they find it: the
// system's profile (win.ini) and a name without a folder in the Windows
// folder, any other name from the current folder. Longer than the system
// takes: refused, as some systems end the process on such a name.
HRESULT ProfilePath(const NameText& file, std::wstring* path) {
  auto tooLong = [] { return RefuseLongName(INIFile::Clsid(), NameKind::FileName, kLongestPath); };
  if (file.length() > kLongestPath) return tooLong();
  const wchar_t* name = file.nullOrEmpty() ? L"win.ini" : file.get();
  const bool bare =
      !std::wcschr(name, L'\\') && !std::wcschr(name, L'/') && name[0] && name[1] != L':';
  wchar_t full[MAX_PATH];
  if (bare) {
    const UINT length = GetWindowsDirectoryW(full, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return LastErrorResult();
    *path = std::wstring(full, length) + L"\\" + name;
  } else {
    // Not bare, so not the system's profile: the name given.
    const DWORD length = GetFullPathNameW(file.get(), MAX_PATH, full, nullptr);
    if (length == 0) return LastErrorResult();
    if (length >= MAX_PATH) return tooLong();
    path->assign(full, length);
  }
  return path->size() > kLongestPath ? tooLong() : S_OK;
}

// Whether the file starts with the UTF-16 byte-order mark (FF FE): the
// system reads and writes such a file as Unicode. A file that is missing
// or cannot be read is taken as ANSI, as the system creates it.
bool IsUnicodeFile(const std::wstring& path) {
  const NameText name(path);
  UniqueHandle file(CreateFileW(name.get(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  unsigned char mark[2] = {};
  DWORD read = 0;
  return ReadFile(file.get(), mark, sizeof mark, &read, nullptr) && read == 2 && mark[0] == 0xFF &&
         mark[1] == 0xFE;
}

// One text to be written (a section, key or value, up to its first NUL):
// a line break in it would start another line, and in an ANSI file the
// system would write a look-alike for a character the code page lacks.
struct WrittenText {
  const wchar_t* text;
  FailureRow lineBreak;
  FailureRow notRepresentable;
};

HRESULT CheckWrittenText(const WrittenText& written, bool unicodeFile) {
  if (!written.text) return S_OK;  // a null string: nothing of it is written
  const size_t length = std::wcslen(written.text);
  if (std::wcscspn(written.text, L"\r\n") < length) {
    return Fail(INIFile::Clsid(), written.lineBreak);
  }
  if (unicodeFile) return S_OK;
  DWORD error = 0;
  TextToCodePage(CP_ACP, written.text, static_cast<int>(length), Unrepresentable::kRefuse, nullptr,
                 0, &error);
  if (error == ERROR_NO_UNICODE_TRANSLATION)
    return Fail(INIFile::Clsid(), written.notRepresentable);
  return S_OK;
}

}  // namespace

HRESULT CreateINIFileInstance(IUnknown* outer, REFIID iid, void** out) {
  return INIFile::Create(outer, iid, out);
}

HRESULT INIFile::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr, bool* handled) {
  static const DISPID kGetProfileStringId = MemberId(L"GetProfileString");
  static const DISPID kWriteProfileStringId = MemberId(L"WriteProfileString");
  *handled = false;
  if ((id != kGetProfileStringId && id != kWriteProfileStringId) || !(flags & DISPATCH_METHOD) ||
      !params) {
    return S_OK;  // the type information handles these calls
  }
  Arguments arguments;
  UINT unused = 0;
  if (FAILED(arguments.Map(params, kMostParams, &unused))) {
    return S_OK;  // the type information reports a call that does not fit
  }
  const UINT lastNullable = id == kWriteProfileStringId ? kValueParam : kKeyNameParam;
  // The same arguments, each Null among the nullable ones replaced by a
  // null string.
  VARIANT nullString;
  VariantInit(&nullString);
  V_VT(&nullString) = VT_BSTR;
  V_BSTR(&nullString) = nullptr;
  const VARIANT* replacements[kMostParams] = {};
  bool replaced = false;
  for (UINT p = kAppNameParam; p <= lastNullable; ++p) {
    const VARIANT* value = arguments[p];
    if (!value || V_VT(value) != VT_NULL) continue;
    replacements[p] = &nullString;
    replaced = true;
  }
  if (!replaced) return S_OK;
  ITypeInfo* info = nullptr;
  RETURN_IF_FAILED(TypeInfo().Load(LOCALE_USER_DEFAULT, &info));
  *handled = true;
  return InvokeRewritten(info, static_cast<IINIFile*>(this), id, flags, arguments, kMostParams,
                         replacements, result, excep, argErr);
}

STDMETHODIMP INIFile::GetProfileInt(BSTR appName, BSTR keyName, LONG defaultValue, BSTR fileName,
                                    LONG* result) {
  if (!result) return E_POINTER;
  *result = defaultValue;
  const NameText app(appName), key(keyName), file(fileName);
  if (const HRESULT hr = RefuseNulInNames(app, key, file); FAILED(hr)) return hr;
  std::wstring path;
  if (const HRESULT hr = ProfilePath(file, &path); FAILED(hr)) return hr;
  const UINT value = file.nullOrEmpty()
                         ? ::GetProfileIntW(app.get(), key.get(), defaultValue)
                         : ::GetPrivateProfileIntW(app.get(), key.get(), defaultValue, file.get());
  *result = static_cast<LONG>(value);
  return S_OK;
}

STDMETHODIMP INIFile::GetProfileString(BSTR appName, BSTR keyName, BSTR defaultValue, BSTR fileName,
                                       BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  const NameText app(appName), key(keyName), def(defaultValue), file(fileName);
  if (const HRESULT hr = RefuseNulInNames(app, key, file); FAILED(hr)) return hr;
  std::wstring path;
  if (const HRESULT hr = ProfilePath(file, &path); FAILED(hr)) return hr;
  const bool system = file.nullOrEmpty();
  auto read = [&](wchar_t* buffer, DWORD size) -> DWORD {
    return system ? ::GetProfileStringW(app.get(), key.get(), def.get(), buffer, size)
                  : ::GetPrivateProfileStringW(app.get(), key.get(), def.get(), buffer, size,
                                               file.get());
  };

  // Sizes in characters.
  wchar_t first[kFirstReadSize];
  DWORD count = read(first, kFirstReadSize);
  const wchar_t* text = first;
  UniqueLocal<wchar_t> second;
  // A count of the size less two may mean a cut value or a cut list of names.
  if (count >= kFirstReadSize - 2) {
    second.reset(static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, kSecondReadSize * sizeof(wchar_t))));
    if (!second.get()) return E_OUTOFMEMORY;
    // The code read below must be this read's own, not one left from before.
    SetLastError(0);
    count = read(second.get(), kSecondReadSize);
    if (count >= kSecondReadSize - 2) {
      RETURN_IF_FAILED(LastErrorResult());
      *result = SysAllocString(L"");
      return *result ? S_OK : E_OUTOFMEMORY;
    }
    text = second.get();
  }
  *result = BstrFromName(text);
  return *result ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP INIFile::WriteProfileInt(BSTR appName, BSTR keyName, LONG value, BSTR fileName) {
  // Eleven characters and the NUL hold every value, -2147483648 included.
  wchar_t digits[12];
  std::swprintf(digits, sizeof(digits) / sizeof(digits[0]), L"%d", static_cast<int>(value));
  UniqueBstr text(BstrFromName(digits));
  if (!text.get()) return E_OUTOFMEMORY;
  return static_cast<IINIFile*>(this)->WriteProfileString(appName, keyName, text.get(), fileName);
}

STDMETHODIMP INIFile::WriteProfileString(BSTR appName, BSTR keyName, BSTR value, BSTR fileName) {
  const NameText app(appName), key(keyName), text(value), file(fileName);
  if (const HRESULT hr = RefuseNulInNames(app, key, file); FAILED(hr)) return hr;
  std::wstring path;
  if (const HRESULT hr = ProfilePath(file, &path); FAILED(hr)) return hr;
  // Nothing is written that the file would hold as something else.
  using namespace inifile_failures;
  const bool unicodeFile = IsUnicodeFile(path);
  const WrittenText texts[] = {
      {app.get(), kSectionLineBreak, kSectionNotRepresentable},
      {key.get(), kKeyLineBreak, kKeyNotRepresentable},
      {text.get(), kValueLineBreak, kValueNotRepresentable},
  };
  for (const WrittenText& written : texts) {
    if (const HRESULT hr = CheckWrittenText(written, unicodeFile); FAILED(hr)) return hr;
  }
  const BOOL written = file.nullOrEmpty() ? ::WriteProfileStringW(app.get(), key.get(), text.get())
                                          : ::WritePrivateProfileStringW(app.get(), key.get(),
                                                                         text.get(), file.get());
  // Failures are reported by their code alone, without a description.
  return written ? S_OK : LastErrorResult();
}

}  // namespace corvane

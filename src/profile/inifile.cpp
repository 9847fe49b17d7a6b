// INIFile: the wide profile functions of the system. Names, values and the
// file name reach them as the script wrote them; the system keeps reading
// and writing a file in its own encoding (an ANSI file stays one). A file
// name chooses the private profile functions; without one the system's own
// profile is used.
#include "profile/inifile.h"

#include <cwchar>

#include "frame/classes.h"
#include "frame/dispatch.h"
#include "frame/names.h"
#include "frame/raii.h"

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
  const BOOL written = file.nullOrEmpty() ? ::WriteProfileStringW(app.get(), key.get(), text.get())
                                          : ::WritePrivateProfileStringW(app.get(), key.get(),
                                                                         text.get(), file.get());
  // Failures are reported by their code alone, without a description.
  return written ? S_OK : LastErrorResult();
}

}  // namespace corvane

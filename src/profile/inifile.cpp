// INIFile: the profile functions of the system, with strings converted
// between UTF-16 and the ANSI code page. A file name chooses the private
// profile functions; without one the system's own profile is used.
#include "profile/inifile.h"

#include <cstdio>

#include "frame/ansi.h"
#include "frame/classes.h"
#include "frame/dispatch.h"
#include "frame/raii.h"

namespace corvane {

namespace {

constexpr DWORD kFirstReadSize = 128;
constexpr DWORD kSecondReadSize = 65536;

constexpr DISPID kGetProfileStringId = 2;
constexpr DISPID kWriteProfileStringId = 4;
// Parameters of those members that may be Null, by position: AppName and
// KeyName of both, and Value of WriteProfileString.
constexpr UINT kAppNameParam = 0;
constexpr UINT kKeyNameParam = 1;
constexpr UINT kValueParam = 2;
constexpr UINT kMostParams = 4;

// Arguments reach the profile functions as ANSI text; null strings stay
// null pointers, which they read as "the whole section", "all sections" or
// "delete". A converted argument's failure is the bare error it gives.
HRESULT Status(const AnsiText& text) {
  if (text.error() == ERROR_NOT_ENOUGH_MEMORY) return E_OUTOFMEMORY;
  return SystemErrorResult(text.error());
}

// The first failure among the converted arguments, S_OK when there is none.
template <class... Args>
HRESULT FirstFailure(const Args&... args) {
  HRESULT hr = S_OK;
  ((hr = FAILED(hr) ? hr : Status(args)), ...);
  return hr;
}

}  // namespace

HRESULT CreateINIFileInstance(IUnknown* outer, REFIID iid, void** out) {
  return INIFile::Create(outer, iid, out);
}

HRESULT INIFile::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr, bool* handled) {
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
  HRESULT hr = TypeInfo().Load(LOCALE_USER_DEFAULT, &info);
  if (FAILED(hr)) return hr;
  *handled = true;
  return InvokeRewritten(info, static_cast<IINIFile*>(this), id, flags, arguments, kMostParams,
                         replacements, result, excep, argErr);
}

STDMETHODIMP INIFile::GetProfileInt(BSTR appName, BSTR keyName, LONG defaultValue, BSTR fileName,
                                    LONG* result) {
  if (!result) return E_POINTER;
  *result = defaultValue;
  AnsiText app(appName), key(keyName), file(fileName);
  if (const HRESULT hr = FirstFailure(app, key, file); FAILED(hr)) return hr;
  const UINT value = file.nullOrEmpty()
                         ? ::GetProfileIntA(app.get(), key.get(), defaultValue)
                         : ::GetPrivateProfileIntA(app.get(), key.get(), defaultValue, file.get());
  *result = static_cast<LONG>(value);
  return S_OK;
}

STDMETHODIMP INIFile::GetProfileString(BSTR appName, BSTR keyName, BSTR defaultValue, BSTR fileName,
                                       BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  AnsiText app(appName), key(keyName), def(defaultValue), file(fileName);
  if (const HRESULT hr = FirstFailure(app, key, def, file); FAILED(hr)) return hr;
  const bool system = file.nullOrEmpty();
  auto read = [&](char* buffer, DWORD size) -> DWORD {
    return system ? ::GetProfileStringA(app.get(), key.get(), def.get(), buffer, size)
                  : ::GetPrivateProfileStringA(app.get(), key.get(), def.get(), buffer, size,
                                               file.get());
  };

  char first[kFirstReadSize];
  DWORD count = read(first, kFirstReadSize);
  const char* text = first;
  UniqueLocal<char> second;
  // A count of the size less two may mean a cut value or a cut list of names.
  if (count >= kFirstReadSize - 2) {
    second.reset(static_cast<char*>(LocalAlloc(LMEM_FIXED, kSecondReadSize)));
    if (!second.get()) return E_OUTOFMEMORY;
    // The code read below must be this read's own, not one left from before.
    SetLastError(0);
    count = read(second.get(), kSecondReadSize);
    if (count >= kSecondReadSize - 2) {
      const HRESULT hr = LastErrorResult();
      if (FAILED(hr)) return hr;
      *result = SysAllocString(L"");
      return *result ? S_OK : E_OUTOFMEMORY;
    }
    text = second.get();
  }
  *result = BstrFromAnsi(text);
  return *result ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP INIFile::WriteProfileInt(BSTR appName, BSTR keyName, LONG value, BSTR fileName) {
  // Eleven characters and the NUL hold every value, -2147483648 included.
  char digits[12];
  std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(value));
  UniqueBstr text(BstrFromAnsi(digits));
  if (!text.get()) return E_OUTOFMEMORY;
  return static_cast<IINIFile*>(this)->WriteProfileString(appName, keyName, text.get(), fileName);
}

STDMETHODIMP INIFile::WriteProfileString(BSTR appName, BSTR keyName, BSTR value, BSTR fileName) {
  AnsiText app(appName), key(keyName), text(value), file(fileName);
  if (const HRESULT hr = FirstFailure(app, key, text, file); FAILED(hr)) return hr;
  const BOOL written = file.nullOrEmpty() ? ::WriteProfileStringA(app.get(), key.get(), text.get())
                                          : ::WritePrivateProfileStringA(app.get(), key.get(),
                                                                         text.get(), file.get());
  // Failures are reported by their code alone, without a description.
  return written ? S_OK : LastErrorResult();
}

}  // namespace corvane

// CharSet: the code page chosen by a number or by a character-set name, and
// the value last assigned, kept as it was given.

#include <iterator>

#include "bytes/bytearray.h"
#include "bytes/bytearray_failures.h"
#include "bytes/charset.h"
#include "bytes/portable/charset_names.h"
#include "frame/names.h"
#include "frame/values.h"

namespace corvane {

using namespace bytearray_failures;

namespace {
constexpr LONG kUndefinedCodePage = -2;

bool IsNumericType(VARTYPE vt) {
  switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_BOOL:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}
}  // namespace

LONG CodePageFromName(BSTR name, LONG fallback) {
  // The whole text compared with each table entry by the system's
  // case-insensitive comparison (the user's locale). A NUL inside it is no
  // part of any name: "utf-8" followed by a NUL and more text is no name.
  // The name is only taken when its ANSI form reads back as exactly the
  // name, so the wide comparison of the name sees what a comparison of its
  // ANSI form would.
  // Every name of the table fits the buffer with room to spare; a text
  // that does not fit is no name.
  // Never by best fit: a look-alike (a fullwidth "utf-8") is no name.
  const UINT length = SysStringLen(name);
  if (HoldsNul(name, length)) return fallback;
  char ansi[64];
  DWORD error = 0;
  const int n = TextToCodePage(CP_ACP, name, static_cast<int>(length), Unrepresentable::kRefuse,
                               ansi, sizeof ansi - 1, &error);
  if (n <= 0) return fallback;
  const CharSetName* names = CharSetNames();
  for (size_t i = 0; i < CharSetNameCount(); ++i) {
    wchar_t entry[64];
    size_t k = 0;
    for (; names[i].name[k] && k + 1 < std::size(entry); ++k) entry[k] = names[i].name[k];
    entry[k] = L'\0';
    if (lstrcmpiW(name, entry) == 0) return names[i].codePage;
  }
  return fallback;
}

LONG CodePageFromCharSet(const VARIANT* value, LONG fallback) {
  value = Deref(value);
  if (!value || V_VT(value) == (VT_BYREF | VT_VARIANT)) return fallback;  // null reference
  const VARTYPE vt = V_VT(value);
  if (IsNumericType(vt)) {
    LONG number;
    if (vt == VT_I4) {
      number = V_I4(value);
    } else if (vt == VT_UI4 || vt == VT_UINT) {
      // Unsigned values above the signed range resolve to nothing, whatever
      // the runtime's coercion would make of them.
      if (V_UI4(value) > 0x7FFFFFFFu) return fallback;
      number = static_cast<LONG>(V_UI4(value));
    } else {
      VARIANT converted;
      VariantInit(&converted);
      // Values beyond the 32-bit range fail the coercion and resolve to
      // nothing.
      if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_I4))) {
        return fallback;
      }
      number = V_I4(&converted);
    }
    return number == kUndefinedCodePage ? fallback : number;
  }
  if (vt == VT_BSTR) {
    return V_BSTR(value) ? CodePageFromName(V_BSTR(value), fallback) : fallback;
  }
  // Everything else is looked up by its text; the value itself is untouched.
  UniqueVariant text;
  if (FAILED(VariantChangeType(text.get(), const_cast<VARIANT*>(value), 0, VT_BSTR)) ||
      V_VT(text.get()) != VT_BSTR || !V_BSTR(text.get())) {
    return fallback;
  }
  return CodePageFromName(V_BSTR(text.get()), fallback);
}

STDMETHODIMP ByteArray::get_CharSet(VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  return VariantCopy(result, charSet_.get());
}

STDMETHODIMP ByteArray::put_CharSet(VARIANT value) {
  const LONG codePage = CodePageFromCharSet(&value, -1);
  if (codePage == -1) return Fail(kUnknownCharSet);
  codePage_ = codePage;
  // Keep a value of our own: references (to a variant or to anything else)
  // are copied as the value they refer to, never as a pointer into the
  // caller's storage.
  UniqueVariant copy;
  const HRESULT hr = VariantCopyInd(copy.get(), const_cast<VARIANT*>(Deref(&value)));
  charSet_.reset();
  if (FAILED(hr)) {
    V_VT(charSet_.get()) = VT_ERROR;
    V_ERROR(charSet_.get()) = hr;
  } else {
    copy.release(charSet_.get());
  }
  return S_OK;
}

}  // namespace corvane

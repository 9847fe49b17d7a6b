/*
 * Converts between script values and bytes. The optional-argument helpers tell a left-out argument
 * (VT_ERROR holding DISP_E_PARAMNOTFOUND) apart from Empty and Null. TextToCodePage turns UTF-16
 * into a code page's bytes, refusing or replacing characters that have no bytes there. For code
 * pages that reject the system's flags it falls back to a plain conversion with a read-back check.
 * TextFromCodePage decodes bytes into a BSTR. ValueBytes reads a string, a byte array, an
 * IHeldBytes object or an object's default property into data_ and size_, keeps the storage those
 * point into in its own members, and zeroes its own byte copies when the rules mark the value
 * secret.
 */
#include "frame/values.h"

#include <cstring>
#include <new>

#include "frame/errors.h"
#include "frame/portable/readback_text.h"

namespace corvane {

// {CD8E6948-C96D-4AC7-95AD-05040422476E}
const IID IID_IHeldBytes = {
    0xcd8e6948, 0xc96d, 0x4ac7, {0x95, 0xad, 0x05, 0x04, 0x04, 0x22, 0x47, 0x6e}};

// Optional -------------------------------------------------------------------

bool IsLeftOut(const VARIANT* value) {
  value = Deref(value);
  // After Deref, a null pointer counts as left out, the same as the marker.
  return !value || (V_VT(value) == VT_ERROR && V_ERROR(value) == DISP_E_PARAMNOTFOUND);
}

VARIANT LeftOutMarker() {
  VARIANT marker;
  VariantInit(&marker);
  V_VT(&marker) = VT_ERROR;
  // This is exactly the pair that IsLeftOut tests for, so the marker reads as left out.
  V_ERROR(&marker) = DISP_E_PARAMNOTFOUND;
  return marker;
}

bool IsEmptyOrNull(const VARIANT* value) {
  value = Deref(value);
  return value && (V_VT(value) == VT_EMPTY || V_VT(value) == VT_NULL);
}

bool IsAbsent(const VARIANT* value) { return IsLeftOut(value) || IsEmptyOrNull(value); }

// Text in a code page --------------------------------------------------------

namespace {

int Fails(DWORD code, DWORD* error) {
  *error = code;
  // Zero is the failure result of every conversion in this section, so callers read the reason
  // from *error.
  return 0;
}

// The system's conversion with flags; the error of a failure.
int Convert(UINT codePage, DWORD flags, const wchar_t* text, int length, char* out, int room,
            BOOL* usedDefault, DWORD* error, const char* replacement = nullptr) {
  // With room 0 the system only counts, so no output pointer is passed. A failure that leaves no
  // last error is still reported as ERROR_INVALID_PARAMETER, so a zero result always comes with a
  // code.
  const int n = WideCharToMultiByte(codePage, flags, text, length, room ? out : nullptr,
                                    room ? room : 0, replacement, usedDefault);
  if (n <= 0) return Fails(GetLastError() ? GetLastError() : ERROR_INVALID_PARAMETER, error);
  return n;
}

// A code page's plain conversions (no flags), for the read-back check.
class SystemCodePage final : public PlainCodePage {
 public:
  explicit SystemCodePage(UINT codePage) : codePage_(codePage) {}
  bool ToBytes(const char16_t* text, std::size_t length, std::string* bytes) const override {
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(text);
    const int units = static_cast<int>(length);
    const int n = WideCharToMultiByte(codePage_, 0, wide, units, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    bytes->assign(static_cast<size_t>(n), '\0');
    // Each conversion sizes first and then converts; a second result that differs from the first
    // counts as failure.
    return WideCharToMultiByte(codePage_, 0, wide, units, &(*bytes)[0], n, nullptr, nullptr) == n;
  }
  bool ToText(const std::string& bytes, std::u16string* text) const override {
    const int count = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(codePage_, 0, bytes.data(), count, nullptr, 0);
    if (n <= 0) return false;
    text->assign(static_cast<size_t>(n), u'\0');
    return MultiByteToWideChar(codePage_, 0, bytes.data(), count,
                               reinterpret_cast<wchar_t*>(&(*text)[0]), n) == n;
  }

 private:
  UINT codePage_;
};

// Code pages that take no flags: convert plainly, then make sure that the
// bytes stand for the text and nothing else (frame/portable/readback_text.h).
int ConvertChecked(UINT codePage, const wchar_t* text, int length, Unrepresentable rule, char* out,
                   int room, DWORD* error, const char* replacement) {
  // A text the system cannot convert at all fails with the system's code.
  if (Convert(codePage, 0, text, length, nullptr, 0, nullptr, error) <= 0) return 0;
  CPINFO info;
  if (!GetCPInfo(codePage, &info)) return Fails(GetLastError(), error);
  const char* defaultChar = reinterpret_cast<const char*>(info.DefaultChar);
  const std::string standIn =
      replacement ? std::string(replacement, 1) : std::string(defaultChar, defaultChar[1] ? 2 : 1);
  std::string bytes;
  const ReadBackResult result = ConvertReadBack(
      SystemCodePage(codePage), reinterpret_cast<const char16_t*>(text),
      static_cast<size_t>(length), rule == Unrepresentable::kRefuse, standIn, &bytes);
  if (result == ReadBackResult::kRefused) return Fails(ERROR_NO_UNICODE_TRANSLATION, error);
  const int needed = static_cast<int>(bytes.size());
  // Room 0 is the counting call and returns the size without writing anything. A buffer that is
  // too small fails as a whole, with nothing partly written.
  if (!room) return needed;
  if (needed > room) return Fails(ERROR_INSUFFICIENT_BUFFER, error);
  std::memcpy(out, bytes.data(), bytes.size());
  return needed;
}

}  // namespace

int TextToCodePage(UINT codePage, const wchar_t* text, int length, Unrepresentable rule, char* out,
                   int room, DWORD* error, const char* replacement) {
  *error = 0;
  // A zero or negative length gives 0 with error 0, so -1 does not mean null-terminated text here.
  if (length <= 0) return 0;
  // A null buffer turns the call into a count.
  if (!out) room = 0;
  // The ANSI and OEM code pages by number: either may be UTF-8 itself.
  if (codePage == CP_ACP) codePage = GetACP();
  if (codePage == CP_OEMCP) codePage = GetOEMCP();
  if (codePage == CP_UTF8) {
    // Every character has its bytes; only unpaired surrogates have none.
    const DWORD flags = rule == Unrepresentable::kRefuse ? WC_ERR_INVALID_CHARS : 0;
    return Convert(codePage, flags, text, length, out, room, nullptr, error);
  }
  // UTF-7 takes no flags and goes through unchecked.
  if (codePage == CP_UTF7) return Convert(codePage, 0, text, length, out, room, nullptr, error);
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS stops look-alike substitutes. A character without exact bytes gets the
  // default character or the replacement instead, and usedDefault is set.
  const int n = Convert(codePage, WC_NO_BEST_FIT_CHARS, text, length, out, room, &usedDefault,
                        error, replacement);
  // A code page that rejects these flags or arguments goes to the read-back path. That happens
  // only for the symbolic pages up to CP_THREAD_ACP or for installed ones; an unknown page keeps
  // its error.
  if (n <= 0 && (*error == ERROR_INVALID_FLAGS || *error == ERROR_INVALID_PARAMETER) &&
      (codePage <= CP_THREAD_ACP || IsValidCodePage(codePage))) {
    return ConvertChecked(codePage, text, length, rule, out, room, error, replacement);
  }
  // Under kRefuse, one use of the default character fails the whole text.
  if (n > 0 && usedDefault && rule == Unrepresentable::kRefuse) {
    return Fails(ERROR_NO_UNICODE_TRANSLATION, error);
  }
  return n;
}

DWORD TextToCodePage(UINT codePage, const wchar_t* text, int length, Unrepresentable rule,
                     std::string* out) {
  out->clear();
  DWORD error = 0;
  const int needed = TextToCodePage(codePage, text, length, rule, nullptr, 0, &error);
  // Empty text leaves out empty and returns 0. Otherwise the first call counts, and the second
  // fills the string sized to that count.
  if (needed <= 0) return error;
  out->resize(static_cast<size_t>(needed));
  TextToCodePage(codePage, text, length, rule, &(*out)[0], needed, &error);
  return error;
}

// Text from a code page ----------------------------------------------------------

namespace {

// The system's conversion; 0 with *error set when it fails.
int Decode(UINT codePage, DWORD flags, const char* bytes, int count, wchar_t* out, int room,
           DWORD* error) {
  const int n = MultiByteToWideChar(codePage, flags, bytes, count, out, room);
  if (n > 0) return n;
  *error = GetLastError() ? GetLastError() : ERROR_INVALID_PARAMETER;
  return 0;
}

// Decode with the rule's flags; a code page that takes none replaces.
int DecodeByRule(UINT codePage, Unrepresentable rule, const char* bytes, int count, wchar_t* out,
                 int room, DWORD* error) {
  if (rule == Unrepresentable::kReplace) return Decode(codePage, 0, bytes, count, out, room, error);
  // kRefuse asks the system to fail on invalid sequences. Only a code page that rejects that flag
  // is decoded plainly, which replaces them.
  const int n = Decode(codePage, MB_ERR_INVALID_CHARS, bytes, count, out, room, error);
  if (n > 0 || *error != ERROR_INVALID_FLAGS) return n;
  return Decode(codePage, 0, bytes, count, out, room, error);
}

}  // namespace

DWORD TextFromCodePage(UINT codePage, const char* bytes, int count, Unrepresentable rule,
                       BSTR* out) {
  *out = nullptr;
  // Empty input gives an empty BSTR, not a null one.
  if (count <= 0) {
    *out = SysAllocStringLen(L"", 0);
    return *out ? 0 : ERROR_NOT_ENOUGH_MEMORY;
  }
  DWORD error = 0;
  // One unit per byte is enough whenever each character takes at least one byte. Only
  // ERROR_INSUFFICIENT_BUFFER leads to a pass that counts first.
  UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(count)));
  if (!text.get()) return ERROR_NOT_ENOUGH_MEMORY;
  int n = DecodeByRule(codePage, rule, bytes, count, text.get(), count, &error);
  if (n <= 0 && error == ERROR_INSUFFICIENT_BUFFER) {
    // A code page with more characters than bytes: counted first.
    const int needed = DecodeByRule(codePage, rule, bytes, count, nullptr, 0, &error);
    if (needed <= 0) return error;
    text.reset(SysAllocStringLen(nullptr, static_cast<UINT>(needed)));
    if (!text.get()) return ERROR_NOT_ENOUGH_MEMORY;
    n = DecodeByRule(codePage, rule, bytes, count, text.get(), needed, &error);
  }
  // A failure leaves *out null and returns the system's code. Six UTF-8 bytes holding two
  // three-byte characters give n = 2, so the six-unit string is shortened to two.
  if (n <= 0) return error;
  // Shortening keeps the characters in place.
  if (n < static_cast<int>(text.length()) &&
      !SysReAllocStringLen(text.address(), text.get(), static_cast<UINT>(n))) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *out = text.release();
  return 0;
}

// Bytes from a string, array or ByteArray --------------------------------------

ValueBytes::~ValueBytes() { Wipe(); }

void ValueBytes::Wipe() {
  // Only the buffers these conversions wrote into are zeroed; storage belonging to the caller's
  // array is never written.
  if (!secret_) return;
  SecureZeroMemory(inline_, sizeof inline_);
  if (!converted_.empty()) SecureZeroMemory(&converted_[0], converted_.size());
}

HRESULT ValueBytes::Read(const VARIANT* value, const ByteRules& rules) {
  // The secret flag is taken first, so the destructor wipes whatever this read converts, even when
  // the read fails.
  secret_ = rules.secret;
  value = Deref(value);
  type_ = V_VT(value);
  // Objects are looked into only when rules.objects names an interface and the pointer is not
  // null. Any other object falls to ReadPlain.
  if ((type_ == VT_DISPATCH || type_ == VT_UNKNOWN) && rules.objects && V_UNKNOWN(value)) {
    return ReadObject(V_UNKNOWN(value), rules);
  }
  return ReadPlain(value, rules);
}

HRESULT ValueBytes::ReadPlain(const VARIANT* value, const ByteRules& rules) {
  // The results are S_OK with bytes, S_OK with none (empty text, or a null array when
  // nullArrayIsEmpty is set), S_FALSE for a type the rules do not take, or a failure.
  switch (V_VT(value)) {
    case VT_BSTR:
      return ReadText(V_BSTR(value), SysStringLen(V_BSTR(value)), rules);
    case VT_ARRAY | VT_UI1:
      if (!V_ARRAY(value) && rules.nullArrayIsEmpty) return S_OK;
      return ReadArray(V_ARRAY(value));
    case VT_BYREF | VT_ARRAY | VT_UI1:
      if (!rules.arrayByReference || !V_ARRAYREF(value)) return S_FALSE;
      return ReadArray(*V_ARRAYREF(value));
    default:
      break;
  }
  if (!rules.othersAsText) return S_FALSE;
  // With othersAsText set, a value such as the integer 42 becomes the text "42" in text_, and then
  // that text's bytes in the code page.
  const HRESULT hr = VariantChangeType(text_.get(), const_cast<VARIANT*>(value), 0, VT_BSTR);
  RETURN_IF_FAILED(hr);
  const BSTR text = V_BSTR(text_.get());
  return ReadText(text, SysStringLen(text), rules);
}

HRESULT ValueBytes::ReadArray(SAFEARRAY* array) {
  // One dimension whose element count fits a signed 32-bit length: another
  // dimension would belie the count that the first bound records.
  if (!array || array->cDims != 1 || array->cbElements != 1 ||
      array->rgsabound[0].cElements > 0x7FFFFFFF) {
    // A two-dimensional 2 × 3 byte array, or an array of 2-byte elements, returns S_FALSE.
    return S_FALSE;
  }
  // access_ is stored as a member, and its status is checked before data() is taken.
  access_.emplace(array);
  RETURN_IF_FAILED(access_->status());
  data_ = access_->data();
  size_ = array->rgsabound[0].cElements;
  return S_OK;
}

HRESULT ValueBytes::ReadText(const wchar_t* text, size_t length, const ByteRules& rules) {
  if (length == 0) return S_OK;
  // The limit keeps the character count within int for the conversion functions.
  if (length > 0x3FFFFFFF) return E_OUTOFMEMORY;
  const int chars = static_cast<int>(length);
  DWORD error = 0;
  // A short text converts straight into inline_ without allocating. Only ERROR_INSUFFICIENT_BUFFER
  // moves on to the allocating overload. Any other error ends here as its HRESULT, so a refused
  // character gives HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION).
  int n = TextToCodePage(rules.codePage, text, chars, rules.unrepresentable, inline_,
                         sizeof inline_, &error);
  if (n > 0) {
    data_ = reinterpret_cast<const BYTE*>(inline_);
    size_ = static_cast<size_t>(n);
    return S_OK;
  }
  if (error != ERROR_INSUFFICIENT_BUFFER) return HRESULT_FROM_WIN32(error);
  // Growing converted_ may throw bad_alloc. It is caught here, so no exception leaves the method.
  try {
    error = TextToCodePage(rules.codePage, text, chars, rules.unrepresentable, &converted_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (error) return HRESULT_FROM_WIN32(error);
  data_ = reinterpret_cast<const BYTE*>(converted_.data());
  size_ = converted_.size();
  return S_OK;
}

HRESULT ValueBytes::ReadObject(IUnknown* object, const ByteRules& rules) {
  ComPtr<IHeldBytes> held;
  if (SUCCEEDED(object->QueryInterface(IID_IHeldBytes, held.put_void()))) {
    SAFEARRAY* array = held->HeldBytes();
    // holder_ takes over the reference, which keeps the holding object alive for as long as this
    // ValueBytes uses its array.
    holder_.reset(held.detach());
    if (!array) return S_OK;  // an object without data: no bytes
    // A held array that ReadArray rejects is reported as E_UNEXPECTED rather than as S_FALSE.
    return ReadArray(array) == S_OK ? S_OK : E_UNEXPECTED;
  }
  ComPtr<IUnknown> answers;
  ComPtr<IDispatch> dispatch;
  // Any other object must answer both the interface that rules.objects names and IDispatch; if
  // either is missing, the result is S_FALSE. Its default property, read with no arguments, is
  // stored in inner_.
  if (FAILED(object->QueryInterface(*rules.objects, answers.put_void())) ||
      FAILED(object->QueryInterface(IID_IDispatch, dispatch.put_void()))) {
    return S_FALSE;
  }
  DISPPARAMS none{};
  const HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                      inner_.get(), nullptr, nullptr);
  RETURN_IF_FAILED(hr);
  if (V_VT(inner_.get()) == VT_EMPTY) return S_OK;  // an object without data
  // ReadPlain, not Read, handles the result, so an object returned by the default property is not
  // followed any further.
  return ReadPlain(inner_.get(), rules);
}

}  // namespace corvane

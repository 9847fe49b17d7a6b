// ByteArray storage: the two states (without data / with data), the default
// member, text through the code page, and resizing.
#include "bytes/bytearray.h"

#include <algorithm>
#include <cstring>

#include "bytes/bytearray_failures.h"
#include "frame/classes.h"

namespace corvane {

using namespace bytearray_failures;

namespace {

// Runs convert(out, room) over the whole data of array; returns its count.
template <class Convert>
int ConvertInto(SAFEARRAY* array, Convert convert) {
  const int room = static_cast<int>(array->rgsabound[0].cElements);
  SafeArrayData data(array);
  if (FAILED(data.status())) return 0;
  // A zero-length array belongs to an empty input, which the platform
  // refuses to convert: it still gets a valid output pointer.
  char scratch = 0;
  return convert(room ? reinterpret_cast<char*>(data.data()) : &scratch, room);
}

bool IsAscii(const wchar_t* text, int n) {
  for (int i = 0; i < n; ++i) {
    if (text[i] >= 0x80) return false;
  }
  return true;
}

// The element count that the descriptor records for the first bound.
LONG FirstBoundCount(SAFEARRAY* array) {
  return array && array->cDims ? static_cast<LONG>(array->rgsabound[0].cElements) : 0;
}
}  // namespace

HRESULT CreateByteArrayInstance(IUnknown* outer, REFIID iid, void** out) {
  return ByteArray::Create(outer, iid, out);
}

HRESULT CreateByteArrayObject(IByteArrayInternal** out) {
  if (!out) return E_POINTER;
  ByteArray* object = nullptr;
  const HRESULT hr = ByteArray::Create(&object);
  *out = object;
  return hr;
}

LONG IndexFromVariant(const VARIANT* value) {
  value = Deref(value);
  if (V_VT(value) == VT_EMPTY) return -1;
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_I4))) return -1;
  return V_I4(&converted);
}

ByteArray::ByteArray() {
  V_VT(charSet_.get()) = VT_I4;
  V_I4(charSet_.get()) = 0;
}

ByteArray::~ByteArray() = default;

void ByteArray::Adopt(SAFEARRAY* array) {
  data_.reset(array);
  length_ = FirstBoundCount(array);
}

void ByteArray::Discard() {
  data_.reset();
  length_ = 0;
}

SAFEARRAY* UnclearedByteArray(ULONG count) {
  SAFEARRAY* created = nullptr;
  if (FAILED(SafeArrayAllocDescriptorEx(VT_UI1, 1, &created))) return nullptr;
  UniqueSafeArray array(created);
  array.get()->rgsabound[0] = {count, 0};
  array.get()->pvData = CoTaskMemAlloc(std::max<ULONG>(count, 1));
  return array.get()->pvData ? array.release() : nullptr;
}

// The source is copied once, into storage that is not cleared first.
HRESULT ByteArray::ReplaceContents(const BYTE* source, LONG count) {
  Discard();
  if (count < 0) return S_OK;
  UniqueSafeArray array(UnclearedByteArray(static_cast<ULONG>(count)));
  if (!array) return Fail(kArrayNotCreated);
  if (count > 0) {
    SafeArrayData bytes(array.get());
    if (FAILED(bytes.status())) return Fail(kArrayNotCreated);
    std::memcpy(bytes.data(), source, static_cast<size_t>(count));
  }
  Adopt(array.release());
  return S_OK;
}

HRESULT ByteArray::AdoptContents(SAFEARRAY* array) {
  if (!array || array->cDims != 1 || array->cbElements != 1) return E_INVALIDARG;
  Adopt(array);
  return S_OK;
}

STDMETHODIMP ByteArray::get_ByteArray(VARIANT index, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  if (!data_) return S_OK;
  const LONG i = IndexFromVariant(&index);
  if (i == 0 || i > length_) return Fail(kIndexOutOfBounds);
  if (i < 0) {
    SAFEARRAY* copy = nullptr;
    RETURN_IF_FAILED(SafeArrayCopy(data_.get(), &copy));
    V_VT(result) = VT_ARRAY | VT_UI1;
    V_ARRAY(result) = copy;
    return S_OK;
  }
  SafeArrayData bytes(data_.get());
  RETURN_IF_FAILED(bytes.status());
  V_VT(result) = VT_UI1;
  V_UI1(result) = bytes.data()[i - 1];
  return S_OK;
}

STDMETHODIMP ByteArray::put_ByteArray(VARIANT index, VARIANT value) {
  const LONG i = IndexFromVariant(&index);
  if (i == 0) return Fail(kIndexOutOfBounds);
  if (i < 0) return PutWhole(&value);
  return PutByte(i, &value);
}

HRESULT ByteArray::PutWhole(const VARIANT* value) {
  value = Deref(value);
  switch (V_VT(value)) {
    case VT_BSTR:
      return put_String(V_BSTR(value));
    case VT_ARRAY | VT_UI1: {
      // Only one dimension: the data are addressed as one run of bytes
      // counted by the first bound, which another dimension would belie.
      // Its length must fit the object's signed 32-bit count as well.
      if (!V_ARRAY(value) || V_ARRAY(value)->cDims != 1 ||
          V_ARRAY(value)->rgsabound[0].cElements > 0x7FFFFFFF) {
        return Fail(kUnknownArrayType.WithCode(LibCode(V_VT(value))));
      }
      SAFEARRAY* copy = nullptr;
      RETURN_IF_FAILED(SafeArrayCopy(V_ARRAY(value), &copy));
      Adopt(copy);
      return S_OK;
    }
    default:
      return Fail(kUnknownArrayType.WithCode(LibCode(V_VT(value))));
  }
}

HRESULT ByteArray::PutByte(LONG index, const VARIANT* value) {
  if (!data_) return S_OK;
  if (index > length_) return Fail(kIndexOutOfBounds);
  const VARIANT* v = Deref(value);
  LONG byte;
  if (V_VT(v) == VT_BSTR) {
    byte = SysStringLen(V_BSTR(v)) ? (V_BSTR(v)[0] & 0xFF) : 0;
  } else {
    byte = IndexFromVariant(v);
  }
  if (byte < 0) return Fail(kUnknownValueType.WithCode(LibCode(V_VT(v))));
  SafeArrayData bytes(data_.get());
  RETURN_IF_FAILED(bytes.status());
  bytes.data()[index - 1] = static_cast<BYTE>(byte & 0xFF);
  return S_OK;
}

STDMETHODIMP ByteArray::get_String(BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!data_) return S_OK;
  // The platform refuses to convert no bytes: a zero-length array's text
  // fails without description, as scripts have always seen it.
  if (length_ == 0) return SystemErrorResult(ERROR_INVALID_PARAMETER);
  SafeArrayData bytes(data_.get());
  RETURN_IF_FAILED(bytes.status());
  const char* source = reinterpret_cast<const char*>(bytes.data());
  const DWORD error = TextFromCodePage(static_cast<UINT>(codePage_), source, length_,
                                       Unrepresentable::kReplace, result);
  if (error == ERROR_NOT_ENOUGH_MEMORY) return E_OUTOFMEMORY;
  return SystemErrorResult(error);
}

STDMETHODIMP ByteArray::put_String(BSTR text) {
  Discard();
  const UINT codePage = static_cast<UINT>(codePage_);
  const int n = static_cast<int>(SysStringLen(text));
  // Never by best fit: a character the code page lacks becomes its default
  // character, not a look-alike.
  DWORD error = 0;
  auto convert = [&](char* out, int room) {
    return TextToCodePage(codePage, text, n, Unrepresentable::kReplace, out, room, &error);
  };
  // The text is converted straight into the new array, which then holds
  // exactly the bytes the conversion produced. Single-byte code pages need
  // one byte per character; for the others the size the platform asks for
  // is taken when one byte per character is too small, and at once when the
  // text holds characters beyond ASCII, where it is too small for certain.
  CPINFO info;
  const bool singleByte = GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
  int room = n;
  if (!singleByte && !IsAscii(text, n)) {
    const int needed = convert(nullptr, 0);
    if (needed > 0) room = needed;
  }
  UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(room)));
  if (!array) return E_OUTOFMEMORY;
  int produced = ConvertInto(array.get(), convert);
  if (produced == 0 && error == ERROR_INSUFFICIENT_BUFFER) {
    const int needed = convert(nullptr, 0);
    if (needed > 0) {
      array.reset(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(needed)));
      if (!array) return E_OUTOFMEMORY;
      produced = ConvertInto(array.get(), convert);
    }
  }
  if (static_cast<ULONG>(produced) != array.get()->rgsabound[0].cElements) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(produced), 0};
    if (FAILED(SafeArrayRedim(array.get(), &bound))) return Fail(kArrayNotCreated);
  }
  Adopt(array.release());
  return S_OK;
}

STDMETHODIMP ByteArray::get_Length(LONG* result) {
  if (!result) return E_POINTER;
  *result = length_;
  return S_OK;
}

STDMETHODIMP ByteArray::put_Length(LONG length) { return SetSize(length); }

STDMETHODIMP ByteArray::SetSize(LONG newSize) {
  if (newSize <= 0) {
    Discard();
    return S_OK;
  }
  UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(newSize)));
  if (!array) return Fail(kArrayNotChanged);
  if (data_) {
    if (newSize == length_) return S_OK;
    SafeArrayData from(data_.get());
    SafeArrayData to(array.get());
    if (FAILED(from.status()) || FAILED(to.status())) return Fail(kArrayNotChanged);
    std::memcpy(to.data(), from.data(), static_cast<size_t>(newSize < length_ ? newSize : length_));
  }
  Adopt(array.release());
  return S_OK;
}

STDMETHODIMP ByteArray::get_CodePage(LONG* result) {
  if (!result) return E_POINTER;
  *result = codePage_;
  return S_OK;
}

STDMETHODIMP ByteArray::put_CodePage(LONG codePage) {
  codePage_ = codePage;
  return S_OK;
}

}  // namespace corvane

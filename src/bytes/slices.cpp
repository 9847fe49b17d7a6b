// Slices (Mid, Left, Right) as new ByteArray objects, and byte-sequence
// search forwards (Find) and backwards (FindRev).
#include "bytes/bytearray.h"
#include "bytes/bytearray_failures.h"
#include "bytes/portable/byte_search.h"

namespace corvane {

using namespace bytearray_failures;

HRESULT ByteArray::Slice(LONG offset, LONG count, IByteArray** result) {
  // count < 0: the new object stays without data.
  IByteArrayInternal* slice = nullptr;
  if (FAILED(CreateByteArrayObject(&slice)) || !slice) return E_OUTOFMEMORY;
  ComPtr<IByteArrayInternal> owner = ComPtr<IByteArrayInternal>::Attach(slice);
  if (count >= 0) {
    SafeArrayData bytes(data_.get());
    if (count > 0 && FAILED(bytes.status())) return bytes.status();
    RETURN_IF_FAILED(slice->ReplaceContents(count > 0 ? bytes.data() + offset : nullptr, count));
  }
  *result = owner.detach();
  return S_OK;
}

STDMETHODIMP ByteArray::Mid(LONG start, LONG length, IByteArray** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  const LONG total = length_;
  if (start <= 0) start = 1;
  if (start > total) return Slice(0, -1, result);
  const LONG available = total - start + 1;
  if (length < 0 || length > available) length = available;
  return Slice(start - 1, length, result);
}

STDMETHODIMP ByteArray::Left(LONG length, IByteArray** result) { return Mid(1, length, result); }

STDMETHODIMP ByteArray::Right(LONG length, IByteArray** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  // Computed wide: a large negative length lies beyond the end as well.
  const LONGLONG start = static_cast<LONGLONG>(length_) - length + 1;
  if (length <= 0) return Slice(0, -1, result);
  return Mid(start < 1 ? 1 : static_cast<LONG>(start), length, result);
}

STDMETHODIMP ByteArray::Find(VARIANT what, LONG startIndex, LONG* result) {
  return SearchBytes(what, startIndex, result, SearchDirection::Forwards);
}

STDMETHODIMP ByteArray::FindRev(VARIANT what, LONG startIndex, LONG* result) {
  return SearchBytes(what, startIndex, result, SearchDirection::Backwards);
}

HRESULT ByteArray::SearchBytes(VARIANT what, LONG start, LONG* result, SearchDirection direction) {
  if (!result) return E_POINTER;
  if (!data_) {
    *result = 0;
    return S_OK;
  }
  // The needle is read where it is: a byte array in place, a string as
  // bytes of the ANSI code page (the object's own code page plays no part).
  // A string with a character that code page lacks stands for no bytes the
  // data can hold: it is found nowhere.
  ByteRules rules;
  rules.codePage = CP_ACP;
  rules.unrepresentable = Unrepresentable::kRefuse;
  ValueBytes needle;
  const HRESULT hr = needle.Read(&what, rules);
  if (hr == S_FALSE) return Fail(kUnknownArrayType.WithCode(LibCode(needle.type())));
  if (hr == HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)) {
    *result = 0;
    return S_OK;
  }
  RETURN_IF_FAILED(hr);
  const LONG n = static_cast<LONG>(needle.size());
  const LONG length = length_;
  if (n <= 0 || length <= 0) {
    *result = 0;
    return S_OK;
  }
  // The object's own array, which it never hands out and nothing else
  // locks or frees during the call: read without the system's access call.
  const BYTE* haystack = static_cast<const BYTE*>(data_.get()->pvData);
  if (!haystack) return E_UNEXPECTED;
  *result = direction == SearchDirection::Forwards
                ? FindBytesForward(haystack, length, needle.data(), n, start)
                : FindBytesBackward(haystack, length, needle.data(), n, start);
  return S_OK;
}

}  // namespace corvane

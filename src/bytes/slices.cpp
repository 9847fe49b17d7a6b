// Slices and byte-sequence search. (Being built.)
#include "bytes/bytearray.h"

namespace corvane {

STDMETHODIMP ByteArray::Mid(LONG, LONG, IByteArray**) { return E_NOTIMPL; }
STDMETHODIMP ByteArray::Left(LONG, IByteArray**) { return E_NOTIMPL; }
STDMETHODIMP ByteArray::Right(LONG, IByteArray**) { return E_NOTIMPL; }
STDMETHODIMP ByteArray::Find(VARIANT, LONG, LONG*) { return E_NOTIMPL; }
STDMETHODIMP ByteArray::FindRev(VARIANT, LONG, LONG*) { return E_NOTIMPL; }
HRESULT ByteArray::SearchBytes(VARIANT, LONG, LONG*, SearchDirection) { return E_NOTIMPL; }
HRESULT ByteArray::Slice(LONG, LONG, IByteArray**) { return E_NOTIMPL; }

}  // namespace corvane

// CharSet: code pages chosen by character-set name. (Being built.)
#include "bytes/bytearray.h"

namespace corvane {

STDMETHODIMP ByteArray::get_CharSet(VARIANT* result) {
  if (!result) return E_POINTER;
  return VariantCopy(result, charSet_.get());
}

STDMETHODIMP ByteArray::put_CharSet(VARIANT) { return E_NOTIMPL; }

}  // namespace corvane

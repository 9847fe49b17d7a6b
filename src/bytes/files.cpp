// Whole-file save and load, and hexadecimal text. (Being built.)
#include "bytes/bytearray.h"

namespace corvane {

STDMETHODIMP ByteArray::SaveAs(BSTR) { return E_NOTIMPL; }
STDMETHODIMP ByteArray::ReadFrom(BSTR, LONG) { return E_NOTIMPL; }
STDMETHODIMP ByteArray::get_HexString(BSTR*) { return E_NOTIMPL; }

}  // namespace corvane

// What the rows need to call the registered DLL exactly as a client does.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "Corvane.h"
#include "frame/raii.h"

namespace bench {

template <class T>
corvane::ComPtr<T> Create(REFCLSID clsid, REFIID iid) {
  corvane::ComPtr<T> object;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.put_void());
  return object;
}

// A VARIANT holding a new byte array (VT_ARRAY | VT_UI1) with a copy of
// data[0..n).
corvane::UniqueVariant ByteArrayVariant(const BYTE* data, size_t n);

// A ByteArray object holding a copy of data[0..n).
corvane::ComPtr<IByteArray> ByteArrayHolding(const BYTE* data, size_t n);

// The process's working set now, and the largest it has been.
SIZE_T CurrentMemory();
SIZE_T PeakMemory();

// The bytes of a byte-array VARIANT (empty for any other type).
std::string BytesOf(const VARIANT& v);

}  // namespace bench

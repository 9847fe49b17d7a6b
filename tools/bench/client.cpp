#include "client.h"

#include <cstring>

namespace bench {

VARIANT ByteArrayVariant(const BYTE* data, size_t n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | VT_UI1;
  V_ARRAY(&v) = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
  void* p = nullptr;
  SafeArrayAccessData(V_ARRAY(&v), &p);
  std::memcpy(p, data, n);
  SafeArrayUnaccessData(V_ARRAY(&v));
  return v;
}

corvane::ComPtr<IByteArray> ByteArrayHolding(const BYTE* data, size_t n) {
  corvane::ComPtr<IByteArray> bytes = Create<IByteArray>(CLSID_ByteArray, IID_IByteArray);
  VARIANT all = ByteArrayVariant(data, n);
  VARIANT none;
  VariantInit(&none);
  bytes->put_ByteArray(none, all);
  VariantClear(&all);
  return bytes;
}

std::string BytesOf(const VARIANT& v) {
  if (V_VT(&v) != (VT_ARRAY | VT_UI1) || !V_ARRAY(&v)) return {};
  SAFEARRAY* array = V_ARRAY(&v);
  void* p = nullptr;
  if (FAILED(SafeArrayAccessData(array, &p))) return {};
  std::string bytes(static_cast<const char*>(p), array->rgsabound[0].cElements);
  SafeArrayUnaccessData(array);
  return bytes;
}

}  // namespace bench

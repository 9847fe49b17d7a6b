/*
 * Helpers shared by the bench rows: working-set readings from GetProcessMemoryInfo, builders that
 * copy raw bytes into a byte-array VARIANT or a ByteArray object, and a reader that copies a
 * byte-array VARIANT's bytes back out. ByteArrayHolding builds on ByteArrayVariant and passes an
 * empty VARIANT as put_ByteArray's first argument.
 */
#include "client.h"

#include <psapi.h>

#include <cstring>

namespace bench {

SIZE_T CurrentMemory() {
  PROCESS_MEMORY_COUNTERS c{};
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c.WorkingSetSize;
}

// PeakWorkingSetSize covers the whole life of the process, so a peak minus an earlier
// CurrentMemory only measures one call if the process was never larger before it.
SIZE_T PeakMemory() {
  PROCESS_MEMORY_COUNTERS c{};
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c.PeakWorkingSetSize;
}

corvane::UniqueVariant ByteArrayVariant(const BYTE* data, size_t n) {
  corvane::UniqueVariant v;
  V_VT(v.get()) = VT_ARRAY | VT_UI1;
  V_ARRAY(v.get()) = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
  void* p = nullptr;
  SafeArrayAccessData(V_ARRAY(v.get()), &p);
  std::memcpy(p, data, n);
  SafeArrayUnaccessData(V_ARRAY(v.get()));
  return v;
}

corvane::ComPtr<IByteArray> ByteArrayHolding(const BYTE* data, size_t n) {
  corvane::ComPtr<IByteArray> bytes = Create<IByteArray>(CLSID_ByteArray, IID_IByteArray);
  const corvane::UniqueVariant all = ByteArrayVariant(data, n);
  VARIANT none;
  VariantInit(&none);
  bytes->put_ByteArray(none, *all.get());
  return bytes;
}

std::string BytesOf(const VARIANT& v) {
  if (V_VT(&v) != (VT_ARRAY | VT_UI1) || !V_ARRAY(&v)) return {};
  SAFEARRAY* array = V_ARRAY(&v);
  void* p = nullptr;
  if (FAILED(SafeArrayAccessData(array, &p))) return {};
  // The length is the single dimension's cElements, and the copy is made before the array is
  // unlocked.
  std::string bytes(static_cast<const char*>(p), array->rgsabound[0].cElements);
  SafeArrayUnaccessData(array);
  return bytes;
}

}  // namespace bench

/*
 * Presents one archive entry to scripts as a COM object. Make builds the object through Create and
 * copies the entry record into it, so the object keeps its own snapshot. Each getter converts one
 * field of that copy to an automation type. Most getters go through Give, which checks the out
 * pointer and casts.
 */
#include "archive/zipentry.h"

#include "archive/zipfiles.h"

namespace corvane {

namespace {
// Every scalar getter goes through this helper: E_POINTER for a null out pointer, otherwise the
// value is cast to the out type and stored.
template <class T, class Value>
HRESULT Give(Value value, T* result) {
  if (!result) return E_POINTER;
  *result = static_cast<T>(value);
  return S_OK;
}

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
}  // namespace

// *out is cleared first, so on a failed Create the caller sees null along with the error.
HRESULT ZipEntry::Make(const zip::Entry& entry, IZipEntry** out) {
  *out = nullptr;
  ZipEntry* object = nullptr;
  const HRESULT hr = Create(&object);
  RETURN_IF_FAILED(hr);
  object->entry_ = entry;
  *out = object;
  return S_OK;
}

STDMETHODIMP ZipEntry::get_Name(BSTR* result) {
  if (!result) return E_POINTER;
  // The name is widened and allocated with its explicit length, so the BSTR holds every unit of
  // the stored name.
  const std::wstring name = zipfiles::Wide(entry_.name);
  *result = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
  return *result ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ZipEntry::get_Size(double* result) {
  // Sizes are 64-bit and are handed out as double, which holds integers exactly up to 2^53.
  return Give(static_cast<double>(entry_.size), result);
}

STDMETHODIMP ZipEntry::get_CompressedSize(double* result) {
  return Give(static_cast<double>(entry_.compressedSize), result);
}

STDMETHODIMP ZipEntry::get_Modified(DATE* result) {
  if (!result) return E_POINTER;
  // The entry time is first taken as UTC, then shown in local time. If either conversion fails,
  // the result is 0 and the call still succeeds.
  const FILETIME utc = zipfiles::EntryFileTime(entry_);
  SYSTEMTIME local{};
  if (!zipfiles::ToLocalTime(utc, &local) || !SystemTimeToVariantTime(&local, result)) {
    *result = 0;
  }
  return S_OK;
}

STDMETHODIMP ZipEntry::get_CRC32(LONG* result) { return Give(entry_.crc, result); }

STDMETHODIMP ZipEntry::get_IsFolder(VARIANT_BOOL* result) {
  return Give(Bool(entry_.IsFolder()), result);
}

STDMETHODIMP ZipEntry::get_Method(LONG* result) { return Give(entry_.method, result); }

STDMETHODIMP ZipEntry::get_IsEncrypted(VARIANT_BOOL* result) {
  return Give(Bool(entry_.IsEncrypted()), result);
}

}  // namespace corvane

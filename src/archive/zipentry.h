// One entry of a ZipArchive as scripts see it: a snapshot of its central
// directory record. Made only by the archive; it reports as ZipArchive.
#pragma once

#include "Corvane.h"
#include "archive/portable/zip_records.h"
#include "frame/comobject.h"

namespace corvane {

class ZipEntry final : public ComObject<ZipEntry, IZipEntry> {
 public:
  static const CLSID& Clsid() { return CLSID_ZipArchive; }
  static const IID& Iid() { return IID_IZipEntry; }

  static HRESULT Make(const zip::Entry& entry, IZipEntry** out);

  // IZipEntry
  STDMETHODIMP get_Name(BSTR* result) override;
  STDMETHODIMP get_Size(double* result) override;
  STDMETHODIMP get_CompressedSize(double* result) override;
  STDMETHODIMP get_Modified(DATE* result) override;
  STDMETHODIMP get_CRC32(LONG* result) override;
  STDMETHODIMP get_IsFolder(VARIANT_BOOL* result) override;
  STDMETHODIMP get_Method(LONG* result) override;
  STDMETHODIMP get_IsEncrypted(VARIANT_BOOL* result) override;

 private:
  friend class ComObject<ZipEntry, IZipEntry>;
  ZipEntry() = default;

  zip::Entry entry_;
};

}  // namespace corvane

// For Each over a ZipArchive: an IEnumVARIANT over a snapshot of the
// entries, each handed out as a new IZipEntry.
#pragma once

#include <oaidl.h>

#include <vector>

#include "archive/portable/zip_records.h"

namespace corvane {

HRESULT MakeEntryEnumerator(const std::vector<zip::Entry>& entries, IUnknown** out);

}  // namespace corvane

// Creators of the library's classes, one per class, defined in the class's
// own folder.
#pragma once

#include "frame/classtable.h"

namespace corvane {

HRESULT CreateThread(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateProcess(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateKernel(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateINIFile(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateByteArray(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateAdvapi(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateZLib(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateLogFile(IUnknown* outer, REFIID iid, void** out);

}  // namespace corvane

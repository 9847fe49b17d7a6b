// What the frame needs from the subsystems, each defined in its own folder:
// one creator per class, and the actions that run at process attach.
#pragma once

#include "frame/classtable.h"

namespace corvane {

// Creators of the class table (frame/classtable.cpp): each makes an instance
// of its class as IClassFactory::CreateInstance asks.
HRESULT CreateThreadInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateProcessInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateKernelInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateINIFileInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateAdvapiInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateByteArrayInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateZLibInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateLogFileInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateZipArchiveInstance(IUnknown* outer, REFIID iid, void** out);

// Process attach (process/optional_kernel_functions.h).
void LoadOptionalKernelFunctions();

}  // namespace corvane

// DllRegisterServer and DllUnregisterServer: the classes' registration
// scripts applied to HKEY_CLASSES_ROOT, and the type library.
#pragma once

#include <windows.h>

namespace corvane {

enum class ScriptMode { Register, Remove };

// Applies the REGISTRY resource with the given id from the library's file.
HRESULT ApplyRegistrationScript(UINT resourceId, ScriptMode mode);
HRESULT RegisterTypeLibrary();
HRESULT RegisterServer();
HRESULT UnregisterServer();

}  // namespace corvane

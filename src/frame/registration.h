// DllRegisterServer, DllUnregisterServer and DllInstall: the classes'
// registration scripts applied to HKEY_CLASSES_ROOT or to the current user's
// classes key, and the type library.
#pragma once

#include <windows.h>

namespace corvane {

enum class ScriptMode { Register, Remove };

// Applies the REGISTRY resource with the given id from the library's file,
// with its HKCR root standing for root.
HRESULT ApplyRegistrationScript(UINT resourceId, ScriptMode mode, HKEY root = HKEY_CLASSES_ROOT);
HRESULT RegisterTypeLibrary();
HRESULT RegisterServer();
HRESULT UnregisterServer();

// DllInstall. Command line "user" (any case): registers the classes and the
// type library under HKEY_CURRENT_USER\Software\Classes, or removes them
// again, for the current user only. An empty command line does the same for
// all users: registration as RegisterServer, removal as UnregisterServer and
// also of the type library. Any other command line gives E_INVALIDARG.
// Removal failures are not reported.
HRESULT InstallServer(bool install, const wchar_t* commandLine);
HRESULT RegisterForUser();
HRESULT UnregisterForUser();

}  // namespace corvane

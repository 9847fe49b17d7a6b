// The DLL's entry point and its exported functions: the four of every
// in-process server and DllInstall for registration per user.
#include <windows.h>

#include "frame/classtable.h"
#include "frame/errors.h"
#include "frame/module.h"
#include "frame/registration.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      corvane::RunAttachActions();
      corvane::Module::Attach(instance);
      DisableThreadLibraryCalls(instance);
      break;
    case DLL_PROCESS_DETACH:
      corvane::Module::Detach(reserved != nullptr);
      break;
  }
  return TRUE;
}

// Each entry point runs under the no-throw policy (frame/errors.h).
STDAPI DllCanUnloadNow() { return corvane::Module::LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return corvane::GetClassObject(clsid, iid, out);
}

STDAPI DllRegisterServer() { return corvane::NoThrow(corvane::RegisterServer); }

STDAPI DllUnregisterServer() { return corvane::NoThrow(corvane::UnregisterServer); }

STDAPI DllInstall(BOOL install, LPCWSTR commandLine) {
  return corvane::NoThrow([&] { return corvane::InstallServer(install != FALSE, commandLine); });
}

#include "frame/classtable.h"

#include "Corvane.h"
#include "frame/classes.h"
#include "frame/classfactory.h"
#include "frame/errors.h"
#include "frame/module.h"

namespace corvane {

namespace {
// Registration, unregistration and the class-id search walk this order.
ClassEntry g_classes[] = {
    {&CLSID_Thread, "Thread", 112, CreateThreadInstance, nullptr},
    {&CLSID_Process, "Process", 110, CreateProcessInstance, nullptr},
    {&CLSID_Kernel, "Kernel", 108, CreateKernelInstance, nullptr},
    {&CLSID_INIFile, "INIFile", 106, CreateINIFileInstance, nullptr},
    {&CLSID_ByteArray, "ByteArray", 104, CreateByteArrayInstance, nullptr},
    {&CLSID_Advapi, "Advapi", 102, CreateAdvapiInstance, nullptr},
    {&CLSID_ZLib, "ZLib", 114, CreateZLibInstance, nullptr},
    {&CLSID_LogFile, "LogFile", 118, CreateLogFileInstance, nullptr},
    {&CLSID_ZipArchive, "ZipArchive", 120, CreateZipArchiveInstance, nullptr},
};

// What the classes need done when the host process loads the library,
// before any of them is made; in this order. None of them may fail.
void (*const g_atAttach[])() = {
    LoadOptionalKernelFunctions,  // the NT-only functions of Kernel, Process and Thread
};
}  // namespace

void RunAttachActions() {
  for (auto action : g_atAttach) action();
}

ClassEntry* ClassTable() { return g_classes; }
int ClassCount() { return static_cast<int>(sizeof(g_classes) / sizeof(g_classes[0])); }

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return NoThrow([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (ClassEntry& entry : g_classes) {
      if (!IsEqualCLSID(clsid, *entry.clsid)) continue;
      if (!entry.factory) {
        Lock guard(Module::ClassTableLock());
        if (!entry.factory) {
          ClassFactory* factory = new (std::nothrow) ClassFactory(entry.create);
          if (!factory) return E_OUTOFMEMORY;
          MemoryBarrier();  // made whole before other threads can see it
          entry.factory = factory;
        }
      }
      const HRESULT hr = entry.factory->QueryInterface(iid, out);
      if (hr == S_OK && !*out) return CLASS_E_CLASSNOTAVAILABLE;
      return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  });
}

void ReleaseClassObjects() {
  for (ClassEntry& entry : g_classes) {
    // The reference that the table held since the class object was made.
    ComPtr<IClassFactory>::Attach(entry.factory);
    entry.factory = nullptr;
  }
}

}  // namespace corvane

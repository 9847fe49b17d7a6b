// The table of the library's classes and their cached class objects.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace corvane {

// Makes an instance: plain when outer is null, aggregated otherwise.
using CreatorFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

struct ClassEntry {
  const CLSID* clsid;
  const char* name;       // class name; the ProgID is "Corvane." + name
  UINT registryScriptId;  // REGISTRY resource applied by (un)registration
  CreatorFn create;
  IClassFactory* volatile factory;  // made on first request, kept until process detach
};

// The eight classes in their fixed order.
ClassEntry* ClassTable();
int ClassCount();

// What the classes need done at process attach (listed beside the table).
void RunAttachActions();

// DllGetClassObject's work.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);
// Releases and forgets every cached class object (process detach).
void ReleaseClassObjects();

}  // namespace corvane

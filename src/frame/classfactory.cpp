/*
 * The class object makes instances through the creator it was given from the class table. refs_
 * starts at 1 for the table's reference; the module lock is taken when a second reference appears
 * and dropped when the count falls back to 1.
 */
#include "frame/classfactory.h"

#include "frame/errors.h"
#include "frame/module.h"

namespace corvane {

STDMETHODIMP ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef() {
  Lock guard(refsLock_);
  if (++refs_ == 2) Module::Lock();
  return refs_;
}

STDMETHODIMP_(ULONG) ClassFactory::Release() {
  ULONG refs;
  {
    Lock guard(refsLock_);
    refs = --refs_;
    if (refs == 1) Module::Unlock();
  }
  // Deleted after the guarded block, since refsLock_ dies with the object.
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An aggregated instance can only be asked for as IUnknown.
  if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return NoThrow([&] { return create_(outer, iid, out); });
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    Module::Lock();
  } else {
    Module::Unlock();
  }
  return S_OK;
}

}  // namespace corvane

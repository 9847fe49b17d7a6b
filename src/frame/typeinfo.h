// The type information of one class's dual interface, loaded once from the
// type library embedded in the image that holds this code (the DLL, or a
// test program that links the objects and embeds the same library), never
// from the registry, with a cache of its member names.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "frame/portable/foldednames.h"

namespace corvane {

// The type library embedded in the image that holds this code, loaded from
// the image's own path without registering it.
HRESULT LoadOwnTypeLibrary(ITypeLib** out);

class TypeInfoCache {
 public:
  explicit TypeInfoCache(const IID& iid) : iid_(iid) {}

  // The loaded type information (a reference is added), loading it first.
  HRESULT Get(LCID lcid, ITypeInfo** out);
  // IDispatch::GetIDsOfNames through the cache and the type information.
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids);
  // Loads on first use; the result stays valid until process detach.
  HRESULT Load(LCID lcid, ITypeInfo** out);

 private:
  HRESULT LoadOnce(ITypeInfo** out);
  void CacheNames(ITypeInfo* info);
  void Release();

  const IID& iid_;
  ITypeInfo* volatile info_ = nullptr;
  // Member names in any case, to their dispids.
  FoldedNames names_;
};

}  // namespace corvane

#include "frame/typeinfo.h"

#include <oleauto.h>

#include <string>

#include "Corvane.h"
#include "frame/errors.h"
#include "frame/module.h"
#include "frame/raii.h"

namespace corvane {

HRESULT LoadOwnTypeLibrary(ITypeLib** out) {
  *out = nullptr;
  const std::wstring path = Module::ThisImagePath();
  if (path.empty()) return SystemErrorResult(GetLastError());
  return LoadTypeLibEx(path.c_str(), REGKIND_NONE, out);
}

// The library has one locale; a caller's locale changes nothing.
HRESULT TypeInfoCache::Load(LCID, ITypeInfo** out) {
  if (ITypeInfo* info = info_) {
    *out = info;
    return S_OK;
  }
  return NoThrow([&] { return LoadOnce(out); });
}

HRESULT TypeInfoCache::LoadOnce(ITypeInfo** out) {
  Lock guard(Module::TypeInfoLock());
  if (!info_) {
    // The library this image carries, whatever the registry lists for its
    // identity: an earlier version registered from another folder cannot
    // give an object a description that is not its own.
    ComPtr<ITypeLib> lib;
    RETURN_IF_FAILED(LoadOwnTypeLibrary(lib.put()));
    ComPtr<ITypeInfo> info;
    RETURN_IF_FAILED(lib->GetTypeInfoOfGuid(iid_, info.put()));
    // The extended form, where the runtime offers it.
    ComPtr<ITypeInfo2> info2;
    if (SUCCEEDED(info->QueryInterface(IID_ITypeInfo2, info2.put_void()))) {
      info = ComPtr<ITypeInfo>::Attach(info2.detach());
    }

    CacheNames(info.get());
    Module::AtDetach([this] { Release(); });
    // The name cache is complete before other threads can see the pointer.
    MemoryBarrier();
    info_ = info.detach();
  }
  *out = info_;
  return S_OK;
}

void TypeInfoCache::CacheNames(ITypeInfo* info) {
  TypeAttr attr(info);
  if (FAILED(info->GetTypeAttr(attr.put()))) return;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FuncDesc func(info);
    if (FAILED(info->GetFuncDesc(i, func.put()))) continue;
    UniqueBstr name;
    if (SUCCEEDED(info->GetDocumentation(func->memid, name.put(), nullptr, nullptr, nullptr)) &&
        name.get()) {
      names_.Add({reinterpret_cast<const char16_t*>(name.get()), name.length()}, func->memid);
    }
  }
}

void TypeInfoCache::Release() {
  if (info_) info_->Release();
  info_ = nullptr;
  names_.Clear();
}

HRESULT TypeInfoCache::Get(LCID lcid, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ITypeInfo* info = nullptr;
  RETURN_IF_FAILED(Load(lcid, &info));
  info->AddRef();
  *out = info;
  return S_OK;
}

// Runs under the no-throw policy (ComObject::GetIDsOfNames); the lookup
// itself allocates nothing.
HRESULT TypeInfoCache::GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  ITypeInfo* info = nullptr;
  RETURN_IF_FAILED(Load(lcid, &info));
  // A lone member name in any case needs no lookup; names of parameters
  // (named arguments), unknown names and names outside ASCII go to the type
  // information, which also describes the failures.
  if (count == 1 && names && names[0] && ids) {
    int32_t id = DISPID_UNKNOWN;
    if (names_.Find(reinterpret_cast<const char16_t*>(names[0]), &id)) {
      ids[0] = id;
      return S_OK;
    }
  }
  return info->GetIDsOfNames(names, count, ids);
}

}  // namespace corvane

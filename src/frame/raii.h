// Small owners for the resources that members handle: strings, exception
// details, variants, array data access, kernel handles, local memory, COM
// references and critical sections. Each frees what it owns on every path
// out of a scope. The tools (tools/) use the same owners.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace corvane {

// The one owner of a resource that a function of its own closes (a
// kernel handle, a registry key, memory, a string): Close runs on every path
// out of a scope unless the resource was handed on with release. Valid says
// which values hold a resource; the default value holds none.
//
//   UniqueHandle file(CreateFileW(...));      if (!file) ...
//   RegOpenKeyExW(..., key.put());            out-parameters: put()
//   return file.release();                    handing it on
template <class Handle, void (*Close)(Handle), bool (*Valid)(Handle) = nullptr>
class UniqueResource {
 public:
  UniqueResource() = default;
  explicit UniqueResource(Handle h) : h_(h) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& o) noexcept : h_(o.release()) {}
  UniqueResource& operator=(UniqueResource&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~UniqueResource() { reset(); }

  Handle get() const { return h_; }
  bool valid() const {
    if constexpr (Valid == nullptr) {
      return h_ != Handle{};
    } else {
      return Valid(h_);
    }
  }
  explicit operator bool() const { return valid(); }
  // Closes what is held and takes h (by default nothing).
  void reset(Handle h = Handle{}) {
    if (valid()) Close(h_);
    h_ = h;
  }
  // Hands the resource to the caller, who closes it from now on.
  Handle release() { return std::exchange(h_, Handle{}); }
  // For a function that delivers a new resource through an out-parameter:
  // what was held is closed first.
  Handle* put() {
    reset();
    return &h_;
  }
  // The held value's address, for calls that replace it in place.
  Handle* address() { return &h_; }

 private:
  Handle h_{};
};

namespace raii_detail {
inline void CloseKernelHandle(HANDLE h) { ::CloseHandle(h); }
inline bool IsKernelHandle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }
inline void CloseKey(HKEY key) { RegCloseKey(key); }
inline void CloseSearch(HANDLE search) { ::FindClose(search); }
inline void FreeBstr(BSTR s) { SysFreeString(s); }
inline void DestroySafeArray(SAFEARRAY* a) { SafeArrayDestroy(a); }
template <class T>
void FreeLocal(T* p) {
  LocalFree(p);
}
template <class T>
void FreeCoTaskMem(T* p) {
  CoTaskMemFree(p);
}
}  // namespace raii_detail

// An owned kernel handle (null and INVALID_HANDLE_VALUE both mean none).
using UniqueHandle =
    UniqueResource<HANDLE, raii_detail::CloseKernelHandle, raii_detail::IsKernelHandle>;

// An owned directory search (FindFirstFile and friends).
using UniqueSearch = UniqueResource<HANDLE, raii_detail::CloseSearch, raii_detail::IsKernelHandle>;

// An owned registry key.
using UniqueKey = UniqueResource<HKEY, raii_detail::CloseKey>;

// An owned BSTR.
class UniqueBstr : public UniqueResource<BSTR, raii_detail::FreeBstr> {
 public:
  using UniqueResource::UniqueResource;
  UINT length() const { return SysStringLen(get()); }
};

// An owned SAFEARRAY descriptor and data.
using UniqueSafeArray = UniqueResource<SAFEARRAY*, raii_detail::DestroySafeArray>;

// Memory from LocalAlloc (and texts that FormatMessage allocates).
template <class T>
using UniqueLocal = UniqueResource<T*, raii_detail::FreeLocal<T>>;

// Memory from CoTaskMemAlloc (strings that COM functions hand out).
template <class T>
using UniqueCoTaskMem = UniqueResource<T*, raii_detail::FreeCoTaskMem<T>>;

// The strings of an EXCEPINFO (source, description, help file), freed when
// it goes out of scope. It starts zeroed, ready for a call to fill in; a
// deferred fill-in is run by complete().
class UniqueExcepInfo {
 public:
  UniqueExcepInfo() = default;
  UniqueExcepInfo(const UniqueExcepInfo&) = delete;
  UniqueExcepInfo& operator=(const UniqueExcepInfo&) = delete;
  ~UniqueExcepInfo() { reset(); }

  EXCEPINFO* get() { return &e_; }
  const EXCEPINFO* operator->() const { return &e_; }
  // Runs the deferred fill-in that some callees leave.
  void complete() {
    if (e_.pfnDeferredFillIn) {
      e_.pfnDeferredFillIn(&e_);
      e_.pfnDeferredFillIn = nullptr;
    }
  }
  // The strings as text ("" for none).
  const wchar_t* source() const { return e_.bstrSource ? e_.bstrSource : L""; }
  const wchar_t* description() const { return e_.bstrDescription ? e_.bstrDescription : L""; }
  void reset() {
    SysFreeString(e_.bstrSource);
    SysFreeString(e_.bstrDescription);
    SysFreeString(e_.bstrHelpFile);
    e_ = EXCEPINFO{};
  }

 private:
  EXCEPINFO e_{};
};

// An owned VARIANT, cleared when it goes out of scope.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&v_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  UniqueVariant(UniqueVariant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
  ~UniqueVariant() {
    if (V_VT(&v_) != VT_EMPTY) VariantClear(&v_);
  }

  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARIANT* operator->() { return &v_; }
  void reset() { VariantClear(&v_); }
  // Hands the value to the caller, leaving this one Empty.
  void release(VARIANT* out) {
    *out = v_;
    VariantInit(&v_);
  }

 private:
  VARIANT v_;
};

// Access to a SAFEARRAY's elements as one run of bytes, released at scope end.
class SafeArrayData {
 public:
  explicit SafeArrayData(SAFEARRAY* a) : a_(a) {
    void* p = nullptr;
    hr_ = a_ ? SafeArrayAccessData(a_, &p) : E_INVALIDARG;
    data_ = SUCCEEDED(hr_) ? static_cast<BYTE*>(p) : nullptr;
  }
  SafeArrayData(const SafeArrayData&) = delete;
  SafeArrayData& operator=(const SafeArrayData&) = delete;
  ~SafeArrayData() {
    // Unlocked whenever it was locked, also when the array has no data.
    if (SUCCEEDED(hr_)) SafeArrayUnaccessData(a_);
  }

  HRESULT status() const { return hr_; }
  BYTE* data() const { return data_; }

 private:
  SAFEARRAY* a_;
  HRESULT hr_;
  BYTE* data_;
};

// A description that a type library or type information hands out through
// put() and takes back with Release when this goes out of scope (TLIBATTR,
// TYPEATTR, FUNCDESC, VARDESC).
template <class Owner, class Desc, void (STDMETHODCALLTYPE Owner::*Release)(Desc*)>
class Described {
 public:
  explicit Described(Owner* owner) : owner_(owner) {}
  Described(const Described&) = delete;
  Described& operator=(const Described&) = delete;
  ~Described() {
    if (desc_) (owner_->*Release)(desc_);
  }
  Desc** put() { return &desc_; }
  Desc* get() const { return desc_; }
  Desc* operator->() const { return desc_; }

 private:
  Owner* owner_;
  Desc* desc_ = nullptr;
};

using LibAttr = Described<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>;
using TypeAttr = Described<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using FuncDesc = Described<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using VarDesc = Described<ITypeInfo, VARDESC, &ITypeInfo::ReleaseVarDesc>;

// A counted COM reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(const ComPtr& o) {
    if (o.p_) o.p_->AddRef();
    reset(o.p_);
    return *this;
  }
  // Moving hands the reference over: no AddRef, no Release.
  ComPtr(ComPtr&& o) noexcept : p_(o.detach()) {}
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) reset(o.detach());
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr Attach(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  T* detach() { return std::exchange(p_, nullptr); }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

// A critical section and a scope guard for it.
class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&cs_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  ~CriticalSection() { DeleteCriticalSection(&cs_); }
  void lock() { EnterCriticalSection(&cs_); }
  void unlock() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

class Lock {
 public:
  explicit Lock(CriticalSection& cs) : cs_(cs) { cs_.lock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() { cs_.unlock(); }

 private:
  CriticalSection& cs_;
};

}  // namespace corvane

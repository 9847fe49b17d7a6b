// Small owners for the resources that members handle: strings, exception
// details, variants, array data access, kernel handles, local memory, COM
// references and critical sections. Each frees what it owns on every path
// out of a scope. The tools (tools/) use the same owners.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace corvane {

// An owned BSTR.
class UniqueBstr {
 public:
  UniqueBstr() = default;
  explicit UniqueBstr(BSTR s) : s_(s) {}
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;
  UniqueBstr(UniqueBstr&& o) noexcept : s_(o.release()) {}
  UniqueBstr& operator=(UniqueBstr&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~UniqueBstr() { reset(); }

  BSTR get() const { return s_; }
  BSTR* put() {
    reset();
    return &s_;
  }
  BSTR release() { return std::exchange(s_, nullptr); }
  // The owned pointer's address, for calls that reallocate it in place.
  BSTR* address() { return &s_; }
  void reset(BSTR s = nullptr) {
    if (s_) SysFreeString(s_);
    s_ = s;
  }
  UINT length() const { return SysStringLen(s_); }

 private:
  BSTR s_ = nullptr;
};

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

// An owned SAFEARRAY descriptor and data.
class UniqueSafeArray {
 public:
  UniqueSafeArray() = default;
  explicit UniqueSafeArray(SAFEARRAY* a) : a_(a) {}
  UniqueSafeArray(const UniqueSafeArray&) = delete;
  UniqueSafeArray& operator=(const UniqueSafeArray&) = delete;
  UniqueSafeArray(UniqueSafeArray&& o) noexcept : a_(o.release()) {}
  UniqueSafeArray& operator=(UniqueSafeArray&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~UniqueSafeArray() { reset(); }

  SAFEARRAY* get() const { return a_; }
  explicit operator bool() const { return a_ != nullptr; }
  SAFEARRAY* release() { return std::exchange(a_, nullptr); }
  void reset(SAFEARRAY* a = nullptr) {
    if (a_) SafeArrayDestroy(a_);
    a_ = a;
  }

 private:
  SAFEARRAY* a_ = nullptr;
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

// An owned kernel handle (null and INVALID_HANDLE_VALUE both mean none).
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return h_; }
  bool valid() const { return h_ && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(h_, nullptr); }
  void reset(HANDLE h = nullptr) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// A handle of another kind, released by Release (a registry key, an object
// of the cryptography API): null means none.
template <class Handle, void (*Release)(Handle)>
class UniqueResource {
 public:
  UniqueResource() = default;
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() {
    if (handle_) Release(handle_);
  }
  Handle get() const { return handle_; }
  Handle* put() { return &handle_; }

 private:
  Handle handle_ = nullptr;
};

// Memory from LocalAlloc (and texts that FormatMessage allocates).
template <class T>
class UniqueLocal {
 public:
  UniqueLocal() = default;
  explicit UniqueLocal(T* p) : p_(p) {}
  UniqueLocal(const UniqueLocal&) = delete;
  UniqueLocal& operator=(const UniqueLocal&) = delete;
  ~UniqueLocal() { reset(); }

  T* get() const { return p_; }
  T** put() {
    reset();
    return &p_;
  }
  void reset(T* p = nullptr) {
    if (p_) LocalFree(p_);
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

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

// The library's one rule for references: follows VT_BYREF|VT_VARIANT
// references to the variant they refer to. A null reference, and a chain
// longer than any real one (a reference to itself), stop at that reference:
// every member then takes it as a value of a type of its own (one that it
// refuses, ignores or cannot convert, as it does any other such type).
inline const VARIANT* Deref(const VARIANT* v) {
  for (int depth = 0; depth < 64 && v && V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v);
       ++depth) {
    v = V_VARIANTREF(v);
  }
  return v;
}

}  // namespace corvane

// The one base of every class: IUnknown (plain and aggregated), IDispatch
// through the class's cached type information, ISupportErrorInfo, and the
// module lock count. A class derives as
//
//   class ByteArray : public ComObject<ByteArray, IByteArray> { ... };
//
// and provides `static const CLSID& Clsid()` and `static const IID& Iid()`.
// Instances are made with Create: the class factory's form, and the form for
// objects that the library itself hands out.
// It may also provide InvokeDirect (see below) for members that it
// dispatches itself, and AnswersIid (see below) when its interface extends
// older ones that must keep answering QueryInterface.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <new>

#include "frame/errors.h"
#include "frame/module.h"
#include "frame/trace.h"
#include "frame/typeinfo.h"

namespace corvane {

template <class Derived, class Itf>
class ComObject : public Itf, public ISupportErrorInfo {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // The class factory's creator: a plain instance when outer is null, an
  // aggregated one otherwise (the factory has checked that iid is IUnknown).
  static HRESULT Create(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Derived* object = new (std::nothrow) Derived();
    if (!object) return E_OUTOFMEMORY;
    object->outer_ = outer ? outer : &object->inner_;
    // The inner IUnknown holds the only reference while the caller's
    // interface is asked for; a failure destroys the instance again.
    object->inner_.AddRef();
    const HRESULT hr = object->inner_.QueryInterface(iid, out);
    object->inner_.Release();
    return hr;
  }

  // A new instance made inside the library, with one reference for the maker.
  static HRESULT Create(Derived** out) {
    *out = nullptr;
    Derived* object = new (std::nothrow) Derived();
    if (!object) return E_OUTOFMEMORY;
    object->outer_ = &object->inner_;
    object->inner_.AddRef();
    *out = object;
    return S_OK;
  }

  // IUnknown: always through the controlling unknown.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    return outer_->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

  // IDispatch.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID lcid, ITypeInfo** out) override {
    return typeInfo_.Get(lcid, out);
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return NoThrow([&] { return typeInfo_.GetIDsOfNames(names, count, lcid, ids); });
  }
  // A class's own dispatch (InvokeDirect, see frame/dispatch.h) first, then
  // the type information's. Traced when the trace is on (frame/trace.h).
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
    if (!trace::On()) return InvokeMember(id, lcid, flags, params, result, excep, argErr);
    trace::Call call(typeInfo_, lcid, id, flags, params);
    const HRESULT hr = InvokeMember(id, lcid, flags, params, result, excep, argErr);
    NoThrow([&] {
      call.Finish(hr, excep);
      return S_OK;
    });
    return hr;
  }

  // ISupportErrorInfo: only the class's own dual interface.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return Derived::AnswersIid(iid) ? S_OK : S_FALSE;
  }

  // The class's dual interfaces: its own, and in a class whose interface
  // derives from older ones, those too (a class hides this to list them).
  // All of them are answered by the one vtable, whose first slots are the
  // older interfaces' slots.
  static bool AnswersIid(REFIID iid) { return IsEqualIID(iid, Derived::Iid()) != FALSE; }

  // An interface that only the library itself asks for (such as
  // IHeldBytes in frame/values.h): a class that has one hides this.
  static IUnknown* InternalInterface(Derived*, REFIID) { return nullptr; }

  // Default: every member goes through the type information. A class that
  // carries out members itself sets *handled and maps the arguments and
  // reports failures with frame/dispatch.h.
  HRESULT InvokeDirect(DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*, bool* handled) {
    *handled = false;
    return S_OK;
  }

  // A row of the class's failure table, with this class as source.
  static HRESULT Fail(const FailureRow& failure) {
    return corvane::Fail(Derived::Clsid(), failure);
  }
  static HRESULT ReportSystemError(DWORD code) {
    return corvane::ReportSystemError(Derived::Clsid(), code);
  }
  static HRESULT ReportLastError() { return ReportSystemError(GetLastError()); }
  static HRESULT FailWithLastError(const char* message) {
    return corvane::FailWithLastError(Derived::Clsid(), message);
  }
  static HRESULT NtOnlyFailure() { return corvane::NtOnlyFailure(Derived::Clsid()); }

  static TypeInfoCache& TypeInfo() { return typeInfo_; }

  // The dispid of one of the class's members, looked up by its name in the
  // type information (DISPID_UNKNOWN when it cannot be found). A class's
  // InvokeDirect keeps the ids it needs in statics, looked up once: when it
  // runs, Invoke has loaded the type information.
  static DISPID MemberId(const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (FAILED(typeInfo_.GetIDsOfNames(names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
    return id;
  }

 protected:
  ComObject() { Module::Lock(); }
  virtual ~ComObject() { Module::Unlock(); }

 private:
  HRESULT InvokeMember(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* excep, UINT* argErr) {
    return NoThrow([&] {
      // A description left from an earlier call must not describe this one.
      SetErrorInfo(0, nullptr);
      ITypeInfo* info = nullptr;
      RETURN_IF_FAILED(typeInfo_.Load(lcid, &info));
      bool handled = false;
      HRESULT hr = static_cast<Derived*>(this)->InvokeDirect(id, flags, params, result, excep,
                                                             argErr, &handled);
      if (handled) return hr;
      Itf* self = static_cast<Itf*>(this);
      hr = info->Invoke(self, id, flags, params, result, excep, argErr);
      // Some script engines call a property as a method (obj.Prop(x)) with
      // the method flag alone; the call then means the property get.
      if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_METHOD) {
        hr = info->Invoke(self, id, DISPATCH_PROPERTYGET, params, result, excep, argErr);
      }
      return hr;
    });
  }

  // The object's own IUnknown: through it an outer object holds and queries
  // an aggregated instance. For a plain instance it is the controlling one.
  struct InnerUnknown final : IUnknown {
    explicit InnerUnknown(ComObject* owner) : owner_(owner) {}
    ComObject* Self() { return owner_; }
    ComObject* owner_;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      ComObject* self = Self();
      void* found = nullptr;
      if (IsEqualIID(iid, IID_IUnknown)) {
        found = self->outer_ == this ? static_cast<IUnknown*>(static_cast<Itf*>(self))
                                     : static_cast<IUnknown*>(this);
      } else if (IsEqualIID(iid, IID_IDispatch) || Derived::AnswersIid(iid)) {
        found = static_cast<Itf*>(self);
      } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
        found = static_cast<ISupportErrorInfo*>(self);
      } else {
        found = Derived::InternalInterface(static_cast<Derived*>(self), iid);
      }
      *out = found;
      if (!found) return E_NOINTERFACE;
      static_cast<IUnknown*>(found)->AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
      return static_cast<ULONG>(InterlockedIncrement(&Self()->refs_));
    }
    STDMETHODIMP_(ULONG) Release() override {
      ComObject* self = Self();
      const LONG refs = InterlockedDecrement(&self->refs_);
      if (refs == 0) delete self;
      return static_cast<ULONG>(refs);
    }
  };

  InnerUnknown inner_{this};
  IUnknown* outer_ = nullptr;
  volatile LONG refs_ = 0;
  static inline TypeInfoCache typeInfo_{Derived::Iid()};
};

}  // namespace corvane

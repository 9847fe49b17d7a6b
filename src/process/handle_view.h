// What a Process and a Thread object share: each is a thin view of one
// handle and id of a PROCESS_INFORMATION record (its own kind's: the process
// or the thread), with the members that differ only in which handle and
// which system functions they use. Neither closes or duplicates a handle.
//
//   class Process final : public HandleView<Process, IProcessInternal> {
//     static constexpr HandleKind kKind = {&PROCESS_INFORMATION::hProcess, ...};
//   };
#pragma once

#include "frame/comobject.h"
#include "process/handle_objects.h"
#include "process/optional_kernel_functions.h"

namespace corvane {

// The record's fields and the optional system functions of one kind of
// handle.
struct HandleKind {
  HANDLE PROCESS_INFORMATION::*handle;
  DWORD PROCESS_INFORMATION::*id;
  TimesFunction OptionalKernelFunctions::*times;
  BoostGetter OptionalKernelFunctions::*getBoost;
  BoostSetter OptionalKernelFunctions::*setBoost;
};

template <class Derived, class Itf>
class HandleView : public ComObject<Derived, Itf> {
 public:
  // A new object viewing record, with one reference for the caller.
  template <class Out>
  static HRESULT Make(const PROCESS_INFORMATION& record, Out** out) {
    if (!out) return E_POINTER;
    Derived* object = nullptr;
    const HRESULT hr = ComObject<Derived, Itf>::Create(&object);
    if (object) object->record_ = record;
    *out = object;
    return hr;
  }

  STDMETHODIMP get_Handle(LONG* result) override {
    if (!result) return E_POINTER;
    *result = LongFromHandle(handle());
    return S_OK;
  }
  STDMETHODIMP get_ID(LONG* result) override {
    if (!result) return E_POINTER;
    *result = static_cast<LONG>(record_.*Derived::kKind.id);
    return S_OK;
  }
  STDMETHODIMP get_PriorityBoost(VARIANT_BOOL* result) override {
    return ReadPriorityBoost(Kernel32().*Derived::kKind.getBoost, handle(), Derived::Clsid(),
                             result);
  }
  STDMETHODIMP put_PriorityBoost(VARIANT_BOOL value) override {
    return WritePriorityBoost(Kernel32().*Derived::kKind.setBoost, handle(), Derived::Clsid(),
                              value);
  }
  STDMETHODIMP get_CreationTime(DATE* result) override { return ReadTime(1, result); }
  STDMETHODIMP get_ExitTime(DATE* result) override { return ReadTime(2, result); }
  STDMETHODIMP get_KernelTime(DATE* result) override { return ReadTime(3, result); }
  STDMETHODIMP get_UserTime(DATE* result) override { return ReadTime(4, result); }
  // One of the four times as a DATE: 1 creation, 2 exit, 3 kernel, 4 user.
  HRESULT STDMETHODCALLTYPE ReadTime(LONG selector, DATE* result) override {
    return ReadTimeOf(Kernel32().*Derived::kKind.times, handle(), Derived::Clsid(), selector,
                      result);
  }

 protected:
  // Made by the class factory: the creator's process and thread.
  HandleView() : record_(CurrentProcessInformation()) {}

  HANDLE handle() const { return record_.*Derived::kKind.handle; }

  PROCESS_INFORMATION record_;
};

}  // namespace corvane

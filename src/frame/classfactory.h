// The class object of a class: makes plain and aggregated instances.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "frame/classtable.h"
#include "frame/raii.h"

namespace corvane {

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(CreatorFn create) : create_(create) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  ~ClassFactory() = default;

  CreatorFn create_;
  // The class table holds the first reference; only references beyond it
  // keep the module loaded.
  ULONG refs_ = 1;
  CriticalSection refsLock_;
};

}  // namespace corvane

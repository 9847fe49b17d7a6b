/*
 * Implements For Each over an archive's entries. MakeEntryEnumerator copies the entry list once
 * into a shared, immutable snapshot and returns an IEnumVARIANT positioned at its start. Next
 * wraps each entry it hands out in a new ZipEntry. Clone shares the same snapshot at the same
 * position. The object counts its own references and deletes itself at zero.
 */
#include "archive/zipenum.h"

#include <memory>
#include <new>

#include "archive/zipentry.h"
#include "frame/errors.h"
#include "frame/module.h"

namespace corvane {

namespace {
class EntryEnumerator final : public IEnumVARIANT {
 public:
  // The module lock taken here is paired with the Unlock in the destructor, so it is held for
  // exactly the enumerator's lifetime.
  EntryEnumerator(std::shared_ptr<const std::vector<zip::Entry>> entries, size_t next)
      : entries_(std::move(entries)), next_(next) {
    Module::Lock();
  }
  ~EntryEnumerator() { Module::Unlock(); }
  EntryEnumerator(const EntryEnumerator&) = delete;
  EntryEnumerator& operator=(const EntryEnumerator&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumVARIANT)) {
      *out = static_cast<IEnumVARIANT*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 1, which is the reference handed to whoever created the object with new.
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    return NoThrow([&]() -> HRESULT {
      // *fetched is zeroed before any checks, so every failure path reports no items.
      if (fetched) *fetched = 0;
      if (!items) return E_POINTER;
      ULONG done = 0;
      // Stops at either count or the end of the snapshot. For example, with 3 entries, next_ at 2
      // and count 5, one item is produced, *fetched is 1 and the result is S_FALSE. A count of 0
      // returns S_OK with nothing fetched.
      while (done < count && next_ < entries_->size()) {
        IZipEntry* entry = nullptr;
        const HRESULT hr = ZipEntry::Make((*entries_)[next_], &entry);
        if (FAILED(hr)) {
          // The items already filled are released on failure, so the caller owns none of them.
          // next_ has still advanced past them.
          for (ULONG i = 0; i < done; ++i) VariantClear(&items[i]);
          return hr;
        }
        VariantInit(&items[done]);
        V_VT(&items[done]) = VT_DISPATCH;
        V_DISPATCH(&items[done]) = entry;
        ++done;
        ++next_;
      }
      if (fetched) *fetched = done;
      return done == count ? S_OK : S_FALSE;
    });
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Clamps to what remains. For example, with 3 entries, next_ at 1 and count 5, left is 2,
    // next_ becomes 3 and the result is S_FALSE.
    const size_t left = entries_->size() - next_;
    next_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) EntryEnumerator(entries_, next_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  LONG references_ = 1;
  std::shared_ptr<const std::vector<zip::Entry>> entries_;
  size_t next_;
};
}  // namespace

HRESULT MakeEntryEnumerator(const std::vector<zip::Entry>& entries, IUnknown** out) {
  return NoThrow([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The copy makes enumeration independent of later changes to the caller's vector.
    auto snapshot = std::make_shared<const std::vector<zip::Entry>>(entries);
    *out = new (std::nothrow) EntryEnumerator(std::move(snapshot), 0);
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

}  // namespace corvane

// corvhost: a console script host over the system's VBScript and JScript
// engines. This header is shared by its parts: output, a small dispatcher
// for the objects that scripts see, and the makers of those objects.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "frame/raii.h"
#include "frame/values.h"

namespace corvhost {

using corvane::ComPtr;
using corvane::Deref;
using corvane::UniqueBstr;
using corvane::UniqueExcepInfo;
using corvane::UniqueVariant;

// Writes text to standard output or error (STD_OUTPUT_HANDLE or
// STD_ERROR_HANDLE): to a console as wide text, to a file or pipe as UTF-8.
void Write(DWORD stdHandle, const std::wstring& text);
// The line end for that handle: CR LF, or LF for a file or pipe under Wine,
// where the reader is a Linux program.
const wchar_t* NewLine(DWORD stdHandle);

// The arguments of one call in script order, references followed.
class Args {
 public:
  explicit Args(DISPPARAMS* params) : params_(params) {}
  UINT Count() const { return params_ ? params_->cArgs : 0; }
  DISPPARAMS* Params() const { return params_; }
  const VARIANT* operator[](UINT i) const { return Deref(&params_->rgvarg[Count() - 1 - i]); }
  // Whether argument i was given (not absent, not a skipped optional one).
  bool Has(UINT i) const;
  // Argument i converted as scripts convert: text (True/False for
  // booleans, "Null" for Null) or a 32-bit integer.
  HRESULT Text(UINT i, std::wstring* out) const;
  HRESULT Long(UINT i, LONG* out) const;

 private:
  DISPPARAMS* params_;
};

// IUnknown of the host's own objects: one interface Itf besides IUnknown,
// a reference count that starts at 1 for the maker, and deletion when the
// last reference goes.
template <class Itf>
class Counted : public Itf {
 public:
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    const bool known = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Itf));
    *out = known ? static_cast<Itf*>(this) : nullptr;
    if (!known) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

 protected:
  Counted() = default;
  virtual ~Counted() = default;

 private:
  LONG refs_ = 1;
};

// The error code that an exception's details stand for.
inline HRESULT CodeOf(const EXCEPINFO& info) {
  return info.scode ? info.scode : MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, info.wCode);
}

// Text of a value as Echo and Write show it.
HRESULT ToText(const VARIANT* value, std::wstring* out);

// One entry of an object's name table.
struct Member {
  const wchar_t* name;
  DISPID id;
};

// IDispatch without type information: names resolve through a table and
// every call goes to Call. Members are read-only; a put is refused.
class Dispatcher : public Counted<IDispatch> {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;

 protected:
  Dispatcher(const wchar_t* source, std::vector<Member> members)
      : source_(source), members_(std::move(members)) {}
  ~Dispatcher() override = default;

  // Carries out member id; result starts Empty.
  virtual HRESULT Call(DISPID id, const Args& args, VARIANT* result) = 0;
  // DISP_E_BADPARAMCOUNT unless the call has min to max arguments.
  static HRESULT CheckCount(const Args& args, UINT min, UINT max) {
    return args.Count() < min || args.Count() > max ? DISP_E_BADPARAMCOUNT : S_OK;
  }
  // A failure with a description that the script sees (Err, exception).
  HRESULT Raise(HRESULT code, const std::wstring& description);
  // Passes on a failure of another object's Invoke together with its details.
  HRESULT PassOn(HRESULT hr, UniqueExcepInfo& info);

 private:
  struct Failure {
    HRESULT code = S_OK;
    std::wstring source, description;
  };
  const wchar_t* source_;
  std::vector<Member> members_;
  Failure failure_;
};

// Creates dispatcher T with one reference for the caller.
template <class T, class... A>
ComPtr<IDispatch> Create(A&&... args) {
  return ComPtr<IDispatch>::Attach(new T(std::forward<A>(args)...));
}

// What the WScript object needs from the host.
struct ScriptInfo {
  std::wstring fullName;           // full path of the script
  std::vector<std::wstring> args;  // the script's own arguments
  void (*quit)(int code);          // ends the run with this exit code
};

ComPtr<IDispatch> CreateWScript(const ScriptInfo& info);
ComPtr<IDispatch> CreateTestKit();

}  // namespace corvhost

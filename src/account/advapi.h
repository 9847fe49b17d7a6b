// The Advapi object: logs a user on, impersonates a token, reverts and reads
// the name of the user as whom the calling thread runs.
#pragma once

#include "Corvane.h"
#include "frame/comobject.h"

namespace corvane {

class Advapi final : public ComObject<Advapi, IAdvapi> {
 public:
  static const CLSID& Clsid() { return CLSID_Advapi; }
  static const IID& Iid() { return IID_IAdvapi; }

  // IAdvapi (LogonUser is also a Windows macro; both sides of the interface
  // see the same expansion).
  STDMETHODIMP LogonUser(BSTR userName, BSTR password, BSTR domain, LONG logonType,
                         LONG* token) override;
  STDMETHODIMP RevertToSelf() override;
  STDMETHODIMP get_UserName(BSTR* result) override;
  STDMETHODIMP ImpersonateLoggedOnUser(LONG token) override;

  // Late-bound LogonUser without a domain: the domain becomes the empty
  // string before the type information's Invoke sees the call.
  HRESULT InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                       UINT* argErr, bool* handled);

 private:
  friend class ComObject<Advapi, IAdvapi>;
  Advapi() = default;
  ~Advapi() override = default;
};

}  // namespace corvane

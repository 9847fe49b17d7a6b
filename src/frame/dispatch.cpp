#include "frame/dispatch.h"

#include "frame/raii.h"

namespace corvane {

HRESULT Arguments::Map(const DISPPARAMS* params, UINT parameters, UINT* argErr) {
  params_ = params;
  parameters_ = parameters < kMaxParameters ? parameters : kMaxParameters;
  for (UINT p = 0; p < kMaxParameters; ++p) slots_[p] = nullptr;
  if (!params) return S_OK;
  const UINT total = params->cArgs;
  const UINT named = params->cNamedArgs;
  if (total > parameters_ || named > total) return DISP_E_BADPARAMCOUNT;
  if ((total && !params->rgvarg) || (named && !params->rgdispidNamedArgs)) return E_INVALIDARG;
  for (UINT p = 0; p < total - named; ++p) {
    origin_[p] = total - 1 - p;
    slots_[p] = &params->rgvarg[origin_[p]];
  }
  for (UINT n = 0; n < named; ++n) {
    const DISPID p = params->rgdispidNamedArgs[n];
    if (p < 0 || p >= static_cast<DISPID>(parameters_) || slots_[p]) {
      if (argErr) *argErr = n;
      return DISP_E_PARAMNOTFOUND;
    }
    origin_[p] = n;
    slots_[p] = &params->rgvarg[n];
  }
  return S_OK;
}

const VARIANT* Arguments::operator[](UINT p) const {
  return p < parameters_ && slots_[p] ? Deref(slots_[p]) : nullptr;
}

bool Arguments::Missing(UINT p) const { return IsLeftOut((*this)[p]); }

HRESULT ReportInvokeResult(HRESULT hr, EXCEPINFO* excep) {
  if (SUCCEEDED(hr)) return hr;
  if (excep) {
    *excep = EXCEPINFO{};
    excep->scode = hr;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
      info->GetSource(&excep->bstrSource);
      info->GetDescription(&excep->bstrDescription);
      info->GetHelpFile(&excep->bstrHelpFile);
      info->GetHelpContext(&excep->dwHelpContext);
    }
  }
  return DISP_E_EXCEPTION;
}

}  // namespace corvane

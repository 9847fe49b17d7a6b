/*
 * Maps a call's DISPPARAMS onto parameter positions, rebuilds it as a positional call for the type
 * information, and reports a failure as DISP_E_EXCEPTION. Map fills the slots and origins that
 * operator[], Missing and Origin then read, and InvokeRewritten reads a mapped Arguments through
 * those three.
 */
#include "frame/dispatch.h"

#include "frame/raii.h"

namespace corvane {

HRESULT Arguments::Map(const DISPPARAMS* params, UINT parameters, UINT* argErr) {
  params_ = params;
  // Clamped so slots_ and origin_ are never overrun; a call with more arguments than that then
  // fails the count check below.
  parameters_ = parameters < kMaxParameters ? parameters : kMaxParameters;
  for (UINT p = 0; p < kMaxParameters; ++p) slots_[p] = nullptr;
  if (!params) return S_OK;
  const UINT total = params->cArgs;
  const UINT named = params->cNamedArgs;
  if (total > parameters_ || named > total) return DISP_E_BADPARAMCOUNT;
  if ((total && !params->rgvarg) || (named && !params->rgdispidNamedArgs)) return E_INVALIDARG;
  // Positional arguments follow the named ones in reverse: with 3 arguments of which 1 is named,
  // parameter 0 is rgvarg[2] and parameter 1 is rgvarg[1]. The subtraction cannot wrap, as named >
  // total was refused above.
  for (UINT p = 0; p < total - named; ++p) {
    origin_[p] = total - 1 - p;
    slots_[p] = &params->rgvarg[origin_[p]];
  }
  for (UINT n = 0; n < named; ++n) {
    const DISPID p = params->rgdispidNamedArgs[n];
    // A negative dispid, one beyond the parameters, or a parameter already filled, positionally or
    // by an earlier name, is refused.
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

HRESULT InvokeRewritten(ITypeInfo* info, IDispatch* self, DISPID id, WORD flags,
                        const Arguments& args, UINT count, const VARIANT* const* replacements,
                        VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
  if (count > Arguments::kMaxParameters) return DISP_E_BADPARAMCOUNT;
  auto replacement = [&](UINT p) { return replacements ? replacements[p] : nullptr; };
  while (count > 0 && !replacement(count - 1) && args.Missing(count - 1)) --count;
  const VARIANT missing = LeftOutMarker();
  // Shallow copies: the caller's values and the replacements outlive the
  // call. Positional arguments come last first.
  VARIANT values[Arguments::kMaxParameters];
  for (UINT p = 0; p < count; ++p) {
    const VARIANT* value = replacement(p) ? replacement(p) : args.Missing(p) ? &missing : args[p];
    values[count - 1 - p] = *value;
  }
  DISPPARAMS positional{values, nullptr, count, 0};
  UINT refused = 0;
  const HRESULT hr = info->Invoke(self, id, flags, &positional, result, excep, &refused);
  // refused indexes the reversed array, so refused 0 with count 3 is parameter 2; argErr is set
  // only when that argument was the caller's own.
  if (argErr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && refused < count) {
    const UINT p = count - 1 - refused;
    if (!replacement(p) && !args.Missing(p)) *argErr = args.Origin(p);
  }
  return hr;
}

HRESULT ReportInvokeResult(HRESULT hr, EXCEPINFO* excep) {
  if (SUCCEEDED(hr)) return hr;
  if (excep) {
    *excep = EXCEPINFO{};
    excep->scode = hr;
    ComPtr<IErrorInfo> info;
    // Only S_OK means a description was found, as GetErrorInfo answers S_FALSE when the thread has
    // none.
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

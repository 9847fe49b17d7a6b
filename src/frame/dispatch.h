// The library's own dispatch, for the members that a class carries out in
// its InvokeDirect rather than through the type information: the call's
// arguments mapped to the member's parameters (positional and named ones,
// omitted ones told apart) and the failure reported as the type
// information's Invoke reports it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "frame/values.h"

namespace corvane {

// The arguments of one call, mapped to the positions of the member's
// parameters: positional arguments come last first in DISPPARAMS, after the
// named ones, whose dispids are parameter positions.
class Arguments {
 public:
  static constexpr UINT kMaxParameters = 8;

  // Maps params onto a member of `parameters` parameters. Too many
  // arguments (or more named ones than arguments) give DISP_E_BADPARAMCOUNT; a named argument that
  // names no parameter, or one already given, gives DISP_E_PARAMNOTFOUND with its index in *argErr;
  // missing argument or name arrays give E_INVALIDARG.
  HRESULT Map(const DISPPARAMS* params, UINT parameters, UINT* argErr);

  // Parameter p's argument, references followed (Deref); null when the call
  // has none for it.
  const VARIANT* operator[](UINT p) const;
  // Whether parameter p is left out: no argument, or the missing-argument
  // marker (an error value DISP_E_PARAMNOTFOUND) that hosts pass for a
  // skipped optional argument.
  bool Missing(UINT p) const;
  // The index in the caller's rgvarg of parameter p's argument (for argErr).
  UINT Origin(UINT p) const { return origin_[p]; }

 private:
  const DISPPARAMS* params_ = nullptr;
  UINT parameters_ = 0;
  const VARIANT* slots_[kMaxParameters] = {};
  UINT origin_[kMaxParameters] = {};
};

// "Call the type information again with rewritten arguments", for a class
// whose InvokeDirect only adjusts a call's arguments: the member's first
// `count` parameters go to the type information's Invoke as positional
// arguments, each the caller's (named or not) unless replacements[p] gives
// another (replacements may be null; its entries too). A parameter that the
// caller left out and nothing replaces goes as the missing-argument marker,
// except at the end, where it is left out. An argument that the type
// information refuses is named in *argErr by the caller's index.
HRESULT InvokeRewritten(ITypeInfo* info, IDispatch* self, DISPID id, WORD flags,
                        const Arguments& args, UINT count, const VARIANT* const* replacements,
                        VARIANT* result, EXCEPINFO* excep, UINT* argErr);

// A member's result as the type information's Invoke reports it: a failure
// becomes DISP_E_EXCEPTION, and when the caller gave an EXCEPINFO it holds
// the member's HRESULT and the calling thread's error description (source,
// text, help file and context). Without an EXCEPINFO the result is still
// DISP_E_EXCEPTION, as the type information's Invoke answers; a success is
// returned as it is.
HRESULT ReportInvokeResult(HRESULT hr, EXCEPINFO* excep);

}  // namespace corvane

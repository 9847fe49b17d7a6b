// An opt-in trace of the calls that scripts make: with the environment
// variable CORVANE_TRACE set to a file's path when the library loads, every
// call through IDispatch::Invoke appends one line to that file:
//
//   2026-12-15 02:40:01.123 [thread 0x2c] IByteArray.Mid method (I4, I4) -> 0x00000000 0.012 ms
//
// the local time the call began, the calling thread, the interface and
// member, how it was called (method, get, put, putref), the types of its
// arguments in script order (never their values: a password stays out of
// the file), the HRESULT that Invoke returned (with the error's own code in
// parentheses when that is DISP_E_EXCEPTION) and the time the call took.
// The variable is read once, at load; without it (the default) a call pays
// one test of a flag.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace corvane {

class TypeInfoCache;

namespace trace {

// Reads CORVANE_TRACE; runs once, when the library is loaded.
void ReadSetting();

extern bool g_on;
inline bool On() { return g_on; }

// One traced call: the start on construction, the line on Finish.
class Call {
 public:
  Call(TypeInfoCache& types, LCID lcid, DISPID id, WORD flags, const DISPPARAMS* params);
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  void Finish(HRESULT hr, const EXCEPINFO* excep);

 private:
  TypeInfoCache& types_;
  LCID lcid_;
  DISPID id_;
  WORD flags_;
  const DISPPARAMS* params_;
  SYSTEMTIME began_{};
  LARGE_INTEGER start_{};
};

}  // namespace trace
}  // namespace corvane

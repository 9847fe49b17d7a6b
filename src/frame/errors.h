// How members report failures: an error description for the calling thread
// (source = the raising class's ProgID) and the HRESULT that goes with it.
// The forms, in one place:
//   own message      Fail(clsid, failure): a row of the class's failure
//                    table (message and code, as its reference page lists)
//   described system ReportSystemError(clsid, code): the system's text
//   bare system      SystemErrorResult(code), LastErrorResult(): no text
//   bare             FailBare(hr): no text, also none left by a callee
//   message + system FailWithLastError(clsid, message)
//   NT-only          NtOnlyFailure(clsid)
//   from elsewhere   CarriedFailure: a failure of another thread (or of an
//                    earlier step) raised again on the calling thread
// the helpers that hand a failure on (RETURN_IF_FAILED and its kin), and
// the no-throw policy that every member and entry point runs under. The
// thread's error information is cleared once, where Invoke is entered
// (frame/comobject.h).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <new>
#include <string>
#include <stdexcept>
#include <string>

#include "frame/raii.h"

namespace corvane {

// The library's own failure codes.
// An operation that could not be done (index out of bounds, a time-out).
constexpr HRESULT kOperationFailed = static_cast<HRESULT>(0x80040001);
// A limit reached: memory, the size of a line, an abandoned mutex's state.
constexpr HRESULT kLimitReached = static_cast<HRESULT>(0x80040002);
// The system lacks the function (only the NT family has it).
constexpr HRESULT kNotAvailable = static_cast<HRESULT>(0x80040003);

// One row of a class's failure table: the message and the code that a
// script sees. A row whose code depends on the call (a value's type) gives
// it with WithCode.
struct FailureRow {
  const char* message;
  HRESULT code;
  constexpr FailureRow WithCode(HRESULT other) const { return {message, other}; }
  constexpr FailureRow WithMessage(const char* other) const { return {other, code}; }
};

// 0x80040000 + a VARTYPE or a (negative) zlib result code.
constexpr HRESULT LibCode(long offset) {
  return static_cast<HRESULT>(0x80040000u + static_cast<unsigned long>(offset));
}

// 0x80070000 combined with the low 16 bits of a system error code; S_OK for 0.
constexpr HRESULT SystemErrorResult(DWORD code) {
  return code == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

// Deposits an error description with the given ANSI message for the calling
// thread. The source is the ProgID registered for clsid, if there is one.
void RaiseErrorInfo(REFCLSID clsid, const char* message);
void RaiseErrorInfo(REFCLSID clsid, const wchar_t* message);

// Deposits the system's text for code, its inserts (%1) left as they are
// ("Unknown error." only where the system has no text), and returns the
// system-error HRESULT; code 0 returns S_OK and deposits nothing.
HRESULT ReportSystemError(REFCLSID clsid, DWORD code);

// The system's text for code as ReportSystemError deposits it, without the
// line break that ends it, for a description that quotes it.
std::wstring SystemErrorText(DWORD code);

// The system-error HRESULT of the calling thread's last error; deposits nothing.
HRESULT LastErrorResult();

// RaiseErrorInfo followed by returning the row's code: the own-message form.
inline HRESULT Fail(REFCLSID clsid, const FailureRow& failure) {
  RaiseErrorInfo(clsid, failure.message);
  return failure.code;
}

// A failure without description: whatever a callee of this call deposited
// is dropped, so the caller sees hr alone.
inline HRESULT FailBare(HRESULT hr) {
  SetErrorInfo(0, nullptr);
  return hr;
}

// The message-with-system-error form: the calling thread's last error code
// is read first, then message is raised with clsid as source; the result is
// the system-error HRESULT of that code (S_OK for 0, the message staying).
HRESULT FailWithLastError(REFCLSID clsid, const char* message);

// A name or value quoted in a description, as frame/portable/shown_name.h
// shows it: in double quotes, a NUL as \0, cut after 300 characters with
// "...".
std::wstring Quoted(const wchar_t* text, std::size_t length);
inline std::wstring Quoted(const std::wstring& text) { return Quoted(text.data(), text.size()); }

// The failure of a member whose system function only the NT family offers:
// the fixed description with clsid as source, and 0x80040003.
HRESULT NtOnlyFailure(REFCLSID clsid);

// A failure held for later: its HRESULT and the description that the thread
// which failed deposited. A helper thread holds what its work returned; the
// calling thread raises it again once the helpers have ended. Also for a
// failure of an earlier step that is reported only after later ones ran.
//
//   CarriedFailure failure;
//   failure.Hold(Work());          on the thread that did the work
//   return failure.Raise();        on the thread that answers the caller
class CarriedFailure {
 public:
  // Takes hr and, when it is a failure, the calling thread's description
  // (none when the failure was bare). A success holds nothing.
  void Hold(HRESULT hr);
  bool failed() const { return FAILED(hr_); }
  HRESULT code() const { return hr_; }
  // Deposits the held description for the calling thread (a bare failure
  // leaves none) and returns the held HRESULT; S_OK when nothing failed.
  HRESULT Raise() const;

 private:
  HRESULT hr_ = S_OK;
  ComPtr<IErrorInfo> description_;
};

// Handing a failure on, in one vocabulary:
//   RETURN_IF_FAILED(hr)            a failed HRESULT is returned as it is
//   RETURN_IF_WIN32_BOOL_FALSE(ok)  a failed system call: its last error as
//                                   the bare system-error HRESULT
#define RETURN_IF_FAILED(expression)                     \
  do {                                                   \
    const HRESULT returnIfFailed_ = (expression);        \
    if (FAILED(returnIfFailed_)) return returnIfFailed_; \
  } while (false)
#define RETURN_IF_WIN32_BOOL_FALSE(expression)              \
  do {                                                      \
    if (!(expression)) return ::corvane::LastErrorResult(); \
  } while (false)

// The no-throw policy. Runs the body of a member or of an entry point of the
// library (IUnknown, IDispatch, IClassFactory, the exported functions): an
// allocation that the standard library cannot make becomes E_OUTOFMEMORY,
// as no exception may leave the library.
template <class Body>
HRESULT NoThrow(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace corvane

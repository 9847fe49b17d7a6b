// How members report failures: an error description for the calling thread
// (source = the raising class's ProgID) and the HRESULT that goes with it.
// The forms, in one place:
//   own message      Fail(clsid, message, hr)
//   described system ReportSystemError(clsid, code): the system's text
//   bare system      SystemErrorResult(code), LastErrorResult(): no text
//   message + system FailWithLastError(clsid, message)
//   NT-only          NtOnlyFailure(clsid)
// and the no-throw policy that every member and entry point runs under.
#pragma once

#include <windows.h>

#include <new>
#include <stdexcept>

namespace corvane {

// The library's own failure codes.
constexpr HRESULT kLibError1 = static_cast<HRESULT>(0x80040001);
constexpr HRESULT kLibError2 = static_cast<HRESULT>(0x80040002);
constexpr HRESULT kLibError3 = static_cast<HRESULT>(0x80040003);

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
// The same with a UTF-16 message, for messages that quote names.
void RaiseErrorInfoText(REFCLSID clsid, const wchar_t* message);

// Deposits the system's text for code (or "Unknown error.") and returns the
// system-error HRESULT; code 0 returns S_OK and deposits nothing.
HRESULT ReportSystemError(REFCLSID clsid, DWORD code);

// The system-error HRESULT of the calling thread's last error; deposits nothing.
HRESULT LastErrorResult();

// RaiseErrorInfo followed by returning hr: the own-message form.
inline HRESULT Fail(REFCLSID clsid, const char* message, HRESULT hr) {
  RaiseErrorInfo(clsid, message);
  return hr;
}

// The message-with-system-error form: the calling thread's last error code
// is read first, then message is raised with clsid as source; the result is
// the system-error HRESULT of that code (S_OK for 0, the message staying).
HRESULT FailWithLastError(REFCLSID clsid, const char* message);

// The failure of a member whose system function only the NT family offers:
// the fixed description with clsid as source, and 0x80040003.
HRESULT NtOnlyFailure(REFCLSID clsid);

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

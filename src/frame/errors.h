// How members report failures: an error description for the calling thread
// (source = the raising class's ProgID) and the HRESULT that goes with it.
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

// Runs a member's body: an allocation that the standard library cannot
// make becomes E_OUTOFMEMORY, as no exception may leave a member.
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

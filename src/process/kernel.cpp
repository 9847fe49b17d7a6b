#include "process/kernel.h"

#include <vector>

#include "frame/ansi.h"
#include "frame/classes.h"
#include "frame/raii.h"
#include "process/optional.h"
#include "process/portable/environment.h"
#include "process/record.h"

// The ANSI environment block (the header maps the plain name to the wide
// function when UNICODE is defined).
#undef GetEnvironmentStrings

namespace corvane {

namespace {
constexpr char kTimedOut[] =
    "The time-out interval elapsed, and the object's state is nonsignaled.";
constexpr char kAbandoned[] =
    "The specified object is a mutex object that was not released by the thread that owned the "
    "mutex object before the owning thread terminated. Ownership of the mutex object is granted "
    "to the calling thread, and the mutex is set to nonsignaled.";
constexpr char kNoOtherThread[] = "There are no other threads ready to execute.";
constexpr char kNoCounter[] =
    "The installed hardware does not support a high-resolution performance counter.";

// Filled by the first hrTimeCounter; racing writers store the same value.
double g_frequency = 0.0;

constexpr DWORD kPathBuffer = 261;
constexpr DWORD kComputerNameBuffer = 16;
constexpr DWORD kVariableBuffer = 1025;

// The path properties: a result that is 0 or does not fit in the buffer is
// the described system error. When the path merely does not fit the system
// sets no error code; that case reports "insufficient buffer" rather than
// success without a result.
template <class Read>
HRESULT ReadPath(Read read, BSTR* result) {
  if (!result) return E_POINTER;
  char buffer[kPathBuffer];
  SetLastError(0);
  const DWORD length = read(kPathBuffer, buffer);
  if (length == 0 || length >= kPathBuffer) {
    const DWORD code = GetLastError();
    return corvane::ReportSystemError(CLSID_Kernel,
                                      code || length == 0 ? code : ERROR_INSUFFICIENT_BUFFER);
  }
  *result = BstrFromAnsi(buffer, static_cast<int>(length));
  return *result ? S_OK : E_OUTOFMEMORY;
}
}  // namespace

HRESULT CreateKernel(IUnknown* outer, REFIID iid, void** out) {
  return Kernel::Create(outer, iid, out);
}

STDMETHODIMP Kernel::CreateProcess(BSTR applicationName, BSTR commandLine,
                                   VARIANT_BOOL inheritHandles, LONG creationFlags,
                                   BSTR environment, BSTR currentDirectory, LONG timeOut,
                                   IProcess** result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    const DWORD flags = static_cast<DWORD>(creationFlags) | CREATE_UNICODE_ENVIRONMENT;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    AnsiText application(applicationName);
    AnsiText command(commandLine);
    AnsiText directory(currentDirectory);
    for (const AnsiText* text : {&application, &command, &directory}) {
      if (text->error() == ERROR_NOT_ENOUGH_MEMORY) return E_OUTOFMEMORY;
      if (text->error()) return ReportSystemError(text->error());
    }
    // The environment: entries separated by CR LF, LF or NUL, made into a
    // Unicode block; none gives the new process a copy of this one's.
    std::u16string block;
    if (environment) {
      block = BuildEnvironmentBlock(reinterpret_cast<const char16_t*>(environment),
                                    SysStringLen(environment));
    }
    // Without a program name and a command line there is nothing to start;
    // some systems fault on that call instead of refusing it.
    if (!application.get() && !command.get()) return ReportSystemError(ERROR_INVALID_PARAMETER);
    PROCESS_INFORMATION created{};
    if (!::CreateProcessA(application.get(), command.writable(), nullptr, nullptr,
                          inheritHandles ? TRUE : FALSE, flags,
                          environment ? static_cast<void*>(&block[0]) : nullptr, directory.get(),
                          &startup, &created)) {
      return ReportSystemError(GetLastError());
    }
    if (timeOut != 0) {
      const HRESULT hr = WaitForSingleObject(LongFromHandle(created.hProcess), timeOut);
      // No object holds the handles: close them so they do not leak. The
      // process keeps running when the wait failed or timed out.
      ::CloseHandle(created.hThread);
      ::CloseHandle(created.hProcess);
      return hr;
    }
    const HRESULT hr = NewProcess(created, result);
    if (FAILED(hr)) {
      ::CloseHandle(created.hThread);
      ::CloseHandle(created.hProcess);
    }
    return hr;
  });
}

namespace {
constexpr DISPID kCreateProcessId = 1;
constexpr UINT kCreateProcessArgs = 7;
constexpr DISPID kTimeCounterId = 24;
constexpr double kDefaultMult = 1000.0;

// An argument left out, or given as Empty or Null: JScript has no other way
// to leave out an argument before the last, and an empty program name is no
// "none" to the system.
bool Omitted(const VARIANT* value) {
  return !value || V_VT(value) == VT_EMPTY || V_VT(value) == VT_NULL ||
         (V_VT(value) == VT_ERROR && V_ERROR(value) == DISP_E_PARAMNOTFOUND);
}
}  // namespace

HRESULT Kernel::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT* argErr, bool* handled) {
  *handled = false;
  if (!params) return S_OK;
  if (id == kTimeCounterId && params->cNamedArgs == 0 &&
      (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) &&
      (params->cArgs == 0 || (params->cArgs == 1 && V_VT(&params->rgvarg[0]) == VT_ERROR &&
                              V_ERROR(&params->rgvarg[0]) == DISP_E_PARAMNOTFOUND))) {
    // An omitted Mult is 1000.0 (milliseconds). The standard dispatch does
    // not always convert the library's default to a double.
    *handled = true;
    double value = 0.0;
    const HRESULT hr = get_hrTimeCounter(kDefaultMult, &value);
    if (result && hr == S_OK) {
      VariantInit(result);
      V_VT(result) = VT_R8;
      V_R8(result) = value;
    }
    return hr;
  }
  if (id != kCreateProcessId || !(flags & DISPATCH_METHOD)) return S_OK;
  *handled = true;
  if (params->cArgs > kCreateProcessArgs || params->cNamedArgs > params->cArgs) {
    return DISP_E_BADPARAMCOUNT;
  }
  // Each parameter's argument: positional ones come last first in the
  // array, after the named ones, whose dispids are parameter positions.
  UINT index[kCreateProcessArgs];
  bool present[kCreateProcessArgs] = {};
  const UINT positional = params->cArgs - params->cNamedArgs;
  for (UINT i = 0; i < positional; ++i) {
    index[i] = params->cArgs - 1 - i;
    present[i] = true;
  }
  for (UINT n = 0; n < params->cNamedArgs; ++n) {
    const DISPID position = params->rgdispidNamedArgs[n];
    if (position < 0 || position >= static_cast<DISPID>(kCreateProcessArgs) || present[position]) {
      if (argErr) *argErr = n;
      return DISP_E_PARAMNOTFOUND;
    }
    index[position] = n;
    present[position] = true;
  }
  UniqueVariant converted[kCreateProcessArgs];
  const VARTYPE types[kCreateProcessArgs] = {VT_BSTR, VT_BSTR, VT_BOOL, VT_I4,
                                             VT_BSTR, VT_BSTR, VT_I4};
  bool given[kCreateProcessArgs] = {};
  for (UINT i = 0; i < kCreateProcessArgs; ++i) {
    if (!present[i]) continue;
    const VARIANT* value = Deref(&params->rgvarg[index[i]]);
    if (Omitted(value)) continue;
    const HRESULT hr =
        VariantChangeType(converted[i].get(), const_cast<VARIANT*>(value), 0, types[i]);
    if (FAILED(hr)) {
      if (argErr) *argErr = index[i];
      return DISP_E_TYPEMISMATCH;
    }
    given[i] = true;
  }
  // The description of this call's failure, not an earlier one's.
  SetErrorInfo(0, nullptr);
  auto text = [&](UINT i) { return given[i] ? V_BSTR(converted[i].get()) : nullptr; };
  IProcess* process = nullptr;
  const HRESULT hr =
      CreateProcess(text(0), text(1), given[2] ? V_BOOL(converted[2].get()) : VARIANT_FALSE,
                    given[3] ? V_I4(converted[3].get()) : 0, text(4), text(5),
                    given[6] ? V_I4(converted[6].get()) : 0, &process);
  if (FAILED(hr)) {
    if (!excep) return hr;
    // As the standard dispatch does: the code and the thread's description.
    *excep = EXCEPINFO{};
    excep->scode = hr;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
      info->GetDescription(&excep->bstrDescription);
      info->GetSource(&excep->bstrSource);
      info->GetHelpFile(&excep->bstrHelpFile);
      info->GetHelpContext(&excep->dwHelpContext);
    }
    return DISP_E_EXCEPTION;
  }
  if (result) {
    VariantInit(result);
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = process;
  } else if (process) {
    process->Release();
  }
  return S_OK;
}

STDMETHODIMP Kernel::get_TickCount(LONG* result) {
  if (!result) return E_POINTER;
  *result = static_cast<LONG>(GetTickCount());
  return S_OK;
}

STDMETHODIMP Kernel::WaitForSingleObject(LONG handle, LONG timeOut) {
  switch (::WaitForSingleObject(HandleFromLong(handle), static_cast<DWORD>(timeOut))) {
    case WAIT_OBJECT_0:
      return S_OK;
    case WAIT_ABANDONED:
      return Fail(kAbandoned, kLibError2);
    case WAIT_TIMEOUT:
      return Fail(kTimedOut, kLibError1);
    case WAIT_FAILED:
      return ReportSystemError(GetLastError());
    default:
      return S_OK;
  }
}

STDMETHODIMP Kernel::CloseHandle(LONG object) {
  if (!::CloseHandle(HandleFromLong(object))) return ReportSystemError(GetLastError());
  return S_OK;
}

STDMETHODIMP Kernel::get_TempPath(BSTR* result) {
  return ReadPath([](DWORD size, char* buffer) { return GetTempPathA(size, buffer); }, result);
}

STDMETHODIMP Kernel::get_CurrentDirectory(BSTR* result) {
  return ReadPath([](DWORD size, char* buffer) { return GetCurrentDirectoryA(size, buffer); },
                  result);
}

STDMETHODIMP Kernel::get_ComputerName(BSTR* result) {
  if (!result) return E_POINTER;
  char buffer[kComputerNameBuffer];
  DWORD size = kComputerNameBuffer;
  if (!GetComputerNameA(buffer, &size)) return ReportSystemError(GetLastError());
  *result = BstrFromAnsi(buffer, static_cast<int>(size));
  return *result ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Kernel::get_CommandLine(BSTR* result) {
  if (!result) return E_POINTER;
  const char* line = GetCommandLineA();
  *result = line ? BstrFromAnsi(line) : nullptr;
  return S_OK;
}

STDMETHODIMP Kernel::get_EnvironmentStrings(BSTR* result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    char* block = GetEnvironmentStrings();
    if (!block) return S_OK;
    const std::string joined = JoinEnvironmentBlock(block, static_cast<size_t>(-1));
    FreeEnvironmentStringsA(block);
    *result = BstrFromAnsi(joined.data(), static_cast<int>(joined.size()));
    return S_OK;
  });
}

STDMETHODIMP Kernel::SwitchToThread() {
  const auto yield = Kernel32().SwitchToThread;
  if (!yield) return NtOnlyFailure(Clsid());
  if (!yield()) return Fail(kNoOtherThread, kLibError1);
  return S_OK;
}

STDMETHODIMP Kernel::get_CurrentProcess(IProcess** result) {
  if (!result) return E_POINTER;
  return NewProcess(CurrentProcessInformation(), result);
}

STDMETHODIMP Kernel::get_CurrentThread(IThread** result) {
  if (!result) return E_POINTER;
  return NewThread(CurrentProcessInformation(), result);
}

STDMETHODIMP Kernel::get_EnvironmentVariables(BSTR name, BSTR* result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    AnsiText variable(name);
    if (variable.error()) return S_OK;  // no name to look up
    // The whole value, however long: when it does not fit, the system answers
    // the size it needs (terminator included) and the read is repeated.
    std::vector<char> buffer(kVariableBuffer);
    for (;;) {
      const DWORD length =
          GetEnvironmentVariableA(variable.get(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return S_OK;
      if (length < buffer.size()) {
        *result = BstrFromAnsi(buffer.data(), static_cast<int>(length));
        return S_OK;
      }
      // A system that cannot deliver more than the buffer it was given (Wine
      // caps values at 32767 characters) leaves the value unread.
      if (length == buffer.size()) return S_OK;
      buffer.resize(length);
    }
  });
}

STDMETHODIMP Kernel::Sleep(LONG milliseconds) {
  ::Sleep(static_cast<DWORD>(milliseconds));
  return S_OK;
}

STDMETHODIMP Kernel::get_hrFrequency(double* result) {
  if (!result) return E_POINTER;
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency)) return Fail(kNoCounter, kLibError1);
  *result = static_cast<double>(frequency.QuadPart);
  return S_OK;
}

STDMETHODIMP Kernel::get_hrCounter(double* result) {
  if (!result) return E_POINTER;
  LARGE_INTEGER counter;
  if (!QueryPerformanceCounter(&counter)) return Fail(kNoCounter, kLibError1);
  *result = static_cast<double>(counter.QuadPart);
  return S_OK;
}

STDMETHODIMP Kernel::get_hrTimeCounter(double mult, double* result) {
  if (!result) return E_POINTER;
  if (g_frequency == 0.0) {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) frequency.QuadPart = 0;
    g_frequency = static_cast<double>(frequency.QuadPart);
    if (g_frequency == 0.0) return S_OK;
  }
  double counter = 0.0;
  if (get_hrCounter(&counter) != S_OK) return S_OK;
  *result = counter * mult / g_frequency;
  return S_OK;
}

}  // namespace corvane

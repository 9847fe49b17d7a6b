#include "process/kernel.h"

#include <string_view>
#include <vector>

#include "frame/ansi.h"
#include "frame/classes.h"
#include "frame/counter.h"
#include "frame/dispatch.h"
#include "frame/raii.h"
#include "process/handle_objects.h"
#include "process/optional_kernel_functions.h"
#include "process/portable/environment.h"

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

// The flag that tells the system the startup record is the extended form,
// which CreateProcess never passes.
constexpr DWORD kExtendedStartupInfo = 0x00080000;

// A copy of the calling process's environment block, in the ANSI code page.
class EnvironmentBlock {
 public:
  EnvironmentBlock() : block_(GetEnvironmentStrings()) {}
  EnvironmentBlock(const EnvironmentBlock&) = delete;
  EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
  ~EnvironmentBlock() {
    if (block_) FreeEnvironmentStringsA(block_);
  }
  // Null when the system could not make the copy.
  const char* get() const { return block_; }

 private:
  char* block_;
};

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

HRESULT CreateKernelInstance(IUnknown* outer, REFIID iid, void** out) {
  return Kernel::Create(outer, iid, out);
}

STDMETHODIMP Kernel::CreateProcess(BSTR applicationName, BSTR commandLine,
                                   VARIANT_BOOL inheritHandles, LONG creationFlags,
                                   BSTR environment, BSTR currentDirectory, LONG timeOut,
                                   IProcess** result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    // With that flag the system would read an extended record past the end
    // of the plain one: the call can only be a mistake, refused before any
    // system call with the bare invalid-parameter error.
    if (static_cast<DWORD>(creationFlags) & kExtendedStartupInfo) {
      return SystemErrorResult(ERROR_INVALID_PARAMETER);
    }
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
    const HRESULT hr = CreateProcessObject(created, result);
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
}  // namespace

HRESULT Kernel::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT* argErr, bool* handled) {
  *handled = false;
  if (!params) return S_OK;
  Arguments args;
  if (id == kTimeCounterId && params->cNamedArgs == 0 &&
      (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) && args.Map(params, 1, argErr) == S_OK &&
      args.Missing(0)) {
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
  const HRESULT mapped = args.Map(params, kCreateProcessArgs, argErr);
  if (FAILED(mapped)) return mapped;
  // Each given argument converted to its parameter's type. A left-out one,
  // and one given as Empty or Null, stays none: an omitted string must reach
  // the member as a null string, which the type information's defaults
  // cannot express.
  UniqueVariant converted[kCreateProcessArgs];
  const VARTYPE types[kCreateProcessArgs] = {VT_BSTR, VT_BSTR, VT_BOOL, VT_I4,
                                             VT_BSTR, VT_BSTR, VT_I4};
  bool given[kCreateProcessArgs] = {};
  for (UINT i = 0; i < kCreateProcessArgs; ++i) {
    if (IsAbsent(args[i])) continue;
    const HRESULT hr =
        VariantChangeType(converted[i].get(), const_cast<VARIANT*>(args[i]), 0, types[i]);
    if (FAILED(hr)) {
      if (argErr) *argErr = args.Origin(i);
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
  if (FAILED(hr)) return ReportInvokeResult(hr, excep);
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
    const EnvironmentBlock block;
    if (!block.get()) return S_OK;
    const std::string joined = JoinEnvironmentBlock(block.get(), static_cast<size_t>(-1));
    *result = BstrFromAnsi(joined.data(), static_cast<int>(joined.size()));
    return S_OK;
  });
}

STDMETHODIMP Kernel::SwitchToThread() {
  const auto yield = Kernel32().SwitchToThread;
  if (!yield) return NtOnlyFailure();
  if (!yield()) return Fail(kNoOtherThread, kLibError1);
  return S_OK;
}

STDMETHODIMP Kernel::get_CurrentProcess(IProcess** result) {
  if (!result) return E_POINTER;
  return CreateProcessObject(CurrentProcessInformation(), result);
}

STDMETHODIMP Kernel::get_CurrentThread(IThread** result) {
  if (!result) return E_POINTER;
  return CreateThreadObject(CurrentProcessInformation(), result);
}

namespace {
// Environment names compare as the system compares them: ignoring case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}
}  // namespace

STDMETHODIMP Kernel::get_EnvironmentVariables(BSTR name, BSTR* result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    AnsiText variable(name);
    if (variable.error() || !variable.get()) return S_OK;  // no name to look up
    // The whole value, however long: when it does not fit, the system answers
    // the size it needs (terminator included) and the read is repeated.
    std::vector<char> buffer(kVariableBuffer);
    DWORD length = 0;
    for (;;) {
      length =
          GetEnvironmentVariableA(variable.get(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length < buffer.size()) break;
      // A system that cannot deliver more than the buffer it was given
      // leaves the value unread.
      if (length == buffer.size()) {
        length = 0;
        break;
      }
      buffer.resize(length);
    }
    std::string_view value(buffer.data(), length);
    // The lengths that the system reports must add up with the environment
    // block, which holds every value whole (Wine reports the length of a
    // value of 32768 characters or more modulo 32768 and hands back that
    // many). When they do not, the value is read from the block.
    const EnvironmentBlock block;
    std::string_view whole;
    if (block.get() &&
        FindEnvironmentValue(block.get(), static_cast<size_t>(-1), variable.get(), SameName,
                             &whole) &&
        whole.size() != value.size()) {
      value = whole;
    }
    if (!value.empty()) *result = BstrFromAnsi(value.data(), static_cast<int>(value.size()));
    return S_OK;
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
  const double frequency = CounterFrequency();
  if (frequency == 0.0) return S_OK;
  double counter = 0.0;
  if (get_hrCounter(&counter) != S_OK) return S_OK;
  *result = counter * mult / frequency;
  return S_OK;
}

}  // namespace corvane

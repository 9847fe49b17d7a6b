#include "process/kernel.h"

#include <string_view>
#include <vector>

#include "frame/names.h"
#include "frame/classes.h"
#include "frame/counter.h"
#include "frame/dispatch.h"
#include "frame/raii.h"
#include "process/handle_objects.h"
#include "process/optional_kernel_functions.h"
#include "process/process_failures.h"
#include "process/portable/environment.h"

namespace corvane {

using namespace kernel_failures;

namespace {
// A copy of the calling process's environment block, in UTF-16 (null when
// the system could not make the copy).
void FreeEnvironmentBlock(wchar_t* block) { FreeEnvironmentStringsW(block); }
using EnvironmentBlock = UniqueResource<wchar_t*, FreeEnvironmentBlock>;

const char16_t* Text16(const EnvironmentBlock& block) {
  return reinterpret_cast<const char16_t*>(block.get());
}

constexpr DWORD kPathBuffer = 261;
constexpr DWORD kComputerNameBuffer = 16;
constexpr DWORD kVariableBuffer = 1025;

// The path properties, read through the wide functions in characters: a
// result that is 0 or does not fit in the buffer is
// the described system error. When the path merely does not fit the system
// sets no error code; that case reports "insufficient buffer" rather than
// success without a result.
template <class Read>
HRESULT ReadPath(Read read, BSTR* result) {
  if (!result) return E_POINTER;
  wchar_t buffer[kPathBuffer];
  SetLastError(0);
  const DWORD length = read(kPathBuffer, buffer);
  if (length == 0 || length >= kPathBuffer) {
    const DWORD code = GetLastError();
    return corvane::ReportSystemError(CLSID_Kernel,
                                      code || length == 0 ? code : ERROR_INSUFFICIENT_BUFFER);
  }
  *result = BstrFromName(buffer, length);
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
    if (static_cast<DWORD>(creationFlags) & EXTENDED_STARTUPINFO_PRESENT) {
      return SystemErrorResult(ERROR_INVALID_PARAMETER);
    }
    const DWORD flags = static_cast<DWORD>(creationFlags) | CREATE_UNICODE_ENVIRONMENT;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The names reach the system as written; one that holds a NUL would be
    // cut there, and one longer than the system takes may end this process
    // inside the system: both are refused before anything starts.
    const NameText application(applicationName);
    const NameText command(commandLine);
    const NameText directory(currentDirectory);
    if (application.holdsNul()) return RefuseNul(Clsid(), NameKind::ProgramName);
    if (command.holdsNul()) return RefuseNul(Clsid(), NameKind::CommandLine);
    if (directory.holdsNul()) return RefuseNul(Clsid(), NameKind::Folder);
    if (application.length() > kLongestPath) {
      return RefuseLongName(Clsid(), NameKind::ProgramName, kLongestPath);
    }
    if (command.length() > kLongestCommandLine) {
      return RefuseLongName(Clsid(), NameKind::CommandLine, kLongestCommandLine);
    }
    // The system may write into the command line: it gets a copy.
    std::wstring line(command.get() ? command.get() : L"");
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
    if (!::CreateProcessW(application.get(), command.get() ? &line[0] : nullptr, nullptr, nullptr,
                          inheritHandles ? TRUE : FALSE, flags,
                          environment ? static_cast<void*>(&block[0]) : nullptr, directory.get(),
                          &startup, &created)) {
      return ReportSystemError(GetLastError());
    }
    UniqueHandle process(created.hProcess);
    UniqueHandle thread(created.hThread);
    // With a time-out no object is made: the member's own wait, and the
    // handles are closed. The process keeps running when the wait failed or
    // timed out.
    if (timeOut != 0) return Kernel::WaitForSingleObject(LongFromHandle(process.get()), timeOut);
    RETURN_IF_FAILED(CreateProcessObject(created, result));
    // The Process object holds the handles from now on.
    process.release();
    thread.release();
    return S_OK;
  });
}

namespace {
constexpr UINT kCreateProcessArgs = 7;
constexpr double kDefaultMult = 1000.0;
}  // namespace

HRESULT Kernel::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT* argErr, bool* handled) {
  static const DISPID kCreateProcessId = MemberId(L"CreateProcess");
  static const DISPID kTimeCounterId = MemberId(L"hrTimeCounter");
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
  RETURN_IF_FAILED(mapped);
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
  auto text = [&](UINT i) { return given[i] ? V_BSTR(converted[i].get()) : nullptr; };
  ComPtr<IProcess> process;
  const HRESULT hr =
      CreateProcess(text(0), text(1), given[2] ? V_BOOL(converted[2].get()) : VARIANT_FALSE,
                    given[3] ? V_I4(converted[3].get()) : 0, text(4), text(5),
                    given[6] ? V_I4(converted[6].get()) : 0, process.put());
  if (FAILED(hr)) return ReportInvokeResult(hr, excep);
  if (result) {
    VariantInit(result);
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = process.detach();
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
      return Fail(kAbandoned);
    case WAIT_TIMEOUT:
      return Fail(kTimedOut);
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
  return ReadPath([](DWORD size, wchar_t* buffer) { return GetTempPathW(size, buffer); }, result);
}

STDMETHODIMP Kernel::get_CurrentDirectory(BSTR* result) {
  return ReadPath([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); },
                  result);
}

STDMETHODIMP Kernel::get_ComputerName(BSTR* result) {
  if (!result) return E_POINTER;
  wchar_t buffer[kComputerNameBuffer];
  DWORD size = kComputerNameBuffer;
  if (!GetComputerNameW(buffer, &size)) return ReportSystemError(GetLastError());
  *result = BstrFromName(buffer, size);
  return *result ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Kernel::get_CommandLine(BSTR* result) {
  if (!result) return E_POINTER;
  const wchar_t* line = GetCommandLineW();
  *result = line ? BstrFromName(line) : nullptr;
  return S_OK;
}

STDMETHODIMP Kernel::get_EnvironmentStrings(BSTR* result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    const EnvironmentBlock block(GetEnvironmentStringsW());
    if (!block) return S_OK;
    const std::u16string joined = JoinEnvironmentBlock(Text16(block), static_cast<size_t>(-1));
    *result = BstrFromName(reinterpret_cast<const wchar_t*>(joined.data()), joined.size());
    return S_OK;
  });
}

STDMETHODIMP Kernel::SwitchToThread() {
  const auto yield = Kernel32().SwitchToThread;
  if (!yield) return NtOnlyFailure();
  if (!yield()) return Fail(kNoOtherThread);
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
bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE,
                        reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                        reinterpret_cast<const wchar_t*>(b.data()),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}
}  // namespace

STDMETHODIMP Kernel::get_EnvironmentVariables(BSTR name, BSTR* result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    // No name to look up; a name that holds a NUL names no variable.
    const NameText variable(name);
    if (!variable.get() || variable.holdsNul()) return S_OK;
    // The whole value, however long: when it does not fit, the system answers
    // the size it needs (terminator included) and the read is repeated.
    std::vector<wchar_t> buffer(kVariableBuffer);
    DWORD length = 0;
    for (;;) {
      length =
          GetEnvironmentVariableW(variable.get(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length < buffer.size()) break;
      // A system that cannot deliver more than the buffer it was given
      // leaves the value unread.
      if (length == buffer.size()) {
        length = 0;
        break;
      }
      buffer.resize(length);
    }
    std::u16string_view value(reinterpret_cast<const char16_t*>(buffer.data()), length);
    // The lengths that the system reports must add up with the environment
    // block, which holds every value whole (Wine reports the length of a
    // value of 32768 characters or more modulo 32768 and hands back that
    // many). When they do not, the value is read from the block.
    const EnvironmentBlock block(GetEnvironmentStringsW());
    std::u16string_view whole;
    if (block &&
        FindEnvironmentValue(Text16(block), static_cast<size_t>(-1),
                             reinterpret_cast<const char16_t*>(variable.get()), SameName, &whole) &&
        whole.size() != value.size()) {
      value = whole;
    }
    if (!value.empty()) {
      *result = BstrFromName(reinterpret_cast<const wchar_t*>(value.data()), value.size());
    }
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
  if (!QueryPerformanceFrequency(&frequency)) return Fail(kNoCounter);
  *result = static_cast<double>(frequency.QuadPart);
  return S_OK;
}

STDMETHODIMP Kernel::get_hrCounter(double* result) {
  if (!result) return E_POINTER;
  LARGE_INTEGER counter;
  if (!QueryPerformanceCounter(&counter)) return Fail(kNoCounter);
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

// Kernel.Run, the member: its arguments as RunProgram takes them, and the result object.
#include <cmath>
#include <string>

#include "frame/dispatch.h"
#include "frame/names.h"
#include "frame/raii.h"
#include "process/kernel.h"
#include "process/portable/capture.h"
#include "process/portable/environment.h"
#include "process/run_program.h"
#include "process/run_result.h"

namespace corvane {

namespace {

// The longest time-out, in milliseconds: that of a 32-bit integer.
constexpr double kLongestTimeOut = 2147483647.0;

// A given optional argument as a string or a 32-bit integer.
HRESULT AsText(const VARIANT* value, UniqueVariant* text) {
  return VariantChangeType(text->get(), const_cast<VARIANT*>(value), 0, VT_BSTR);
}

HRESULT AsDouble(const VARIANT* value, double* number) {
  UniqueVariant converted;
  const HRESULT hr = VariantChangeType(converted.get(), const_cast<VARIANT*>(value), 0, VT_R8);
  if (SUCCEEDED(hr)) *number = V_R8(converted.get());
  return hr;
}

HRESULT AsLong(const VARIANT* value, LONG* number) {
  UniqueVariant converted;
  const HRESULT hr = VariantChangeType(converted.get(), const_cast<VARIANT*>(value), 0, VT_I4);
  if (SUCCEEDED(hr)) *number = V_I4(converted.get());
  return hr;
}

// A command line of nothing but blanks names no program, as an empty one.
bool Blank(const std::wstring& commandLine) {
  return commandLine.find_first_not_of(L" \t") == std::wstring::npos;
}

// The code pages that name others (ANSI, OEM, Macintosh, the thread's ANSI)
// are not "valid" code pages to the system, but conversions take them.
bool UsableCodePage(LONG page) {
  return (page >= CP_ACP && page <= CP_THREAD_ACP) || IsValidCodePage(static_cast<UINT>(page));
}

// The program's input: text in the run's code page, or bytes as they are
// (a byte array, or an object such as a ByteArray whose value is one). The
// program reads exactly the text the script wrote: text with a character
// the code page lacks is refused, never approximated.
HRESULT InputBytes(const VARIANT* value, UINT codePage, std::string* bytes) {
  ByteRules rules;
  rules.codePage = codePage;
  rules.unrepresentable = Unrepresentable::kRefuse;
  rules.arrayByReference = true;
  rules.objects = &IID_IDispatch;
  rules.othersAsText = true;
  ValueBytes input;
  const HRESULT hr = input.Read(value, rules);
  if (hr == S_FALSE) return DISP_E_TYPEMISMATCH;
  RETURN_IF_FAILED(hr);
  bytes->assign(reinterpret_cast<const char*>(input.data()), input.size());
  return S_OK;
}

}  // namespace

STDMETHODIMP Kernel::Run(BSTR commandLine, VARIANT input, VARIANT currentDirectory,
                         VARIANT environment, VARIANT timeOut, VARIANT codePage, VARIANT maxOutput,
                         IRunResult** result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    // What runs must be what was written: a NUL would cut the command line
    // or the folder short at the system; a command line longer than the
    // system takes is refused before the call.
    const NameText command(commandLine);
    if (command.holdsNul()) return RefuseNul(Clsid(), NameKind::CommandLine);
    if (command.length() > kLongestCommandLine) {
      return RefuseLongName(Clsid(), NameKind::CommandLine, kLongestCommandLine);
    }
    RunRequest request;
    request.commandLine.assign(commandLine ? commandLine : L"", SysStringLen(commandLine));
    if (Blank(request.commandLine)) return ReportSystemError(ERROR_INVALID_PARAMETER);

    // Output text: by default in the OEM code page, the one console programs write.
    LONG page = static_cast<LONG>(GetOEMCP());
    const VARIANT* value = Deref(&codePage);
    if (!IsAbsent(value)) {
      RETURN_IF_FAILED(AsLong(value, &page));
      if (!UsableCodePage(page)) return ReportSystemError(ERROR_INVALID_PARAMETER);
    }

    value = Deref(&input);
    if (!IsAbsent(value)) {
      const HRESULT hr = InputBytes(value, static_cast<UINT>(page), &request.input);
      // Text the code page cannot carry: the system's description of it.
      if (hr == HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)) {
        return ReportSystemError(ERROR_NO_UNICODE_TRANSLATION);
      }
      RETURN_IF_FAILED(hr);
    }

    UniqueVariant directory;
    value = Deref(&currentDirectory);
    if (!IsAbsent(value)) {
      RETURN_IF_FAILED(AsText(value, &directory));
      if (NameText(V_BSTR(directory.get())).holdsNul()) return RefuseNul(Clsid(), NameKind::Folder);
      request.directory = V_BSTR(directory.get()) ? V_BSTR(directory.get()) : L"";
    }

    // The environment in the forms that CreateProcess takes.
    std::u16string block;
    value = Deref(&environment);
    if (!IsAbsent(value)) {
      UniqueVariant text;
      RETURN_IF_FAILED(AsText(value, &text));
      const BSTR s = V_BSTR(text.get());
      block = BuildEnvironmentBlock(reinterpret_cast<const char16_t*>(s), SysStringLen(s));
      request.environment = reinterpret_cast<const wchar_t*>(block.c_str());
    }

    // 0 and toInfinite (-1) wait to the end. A fraction rounds up, so that
    // 0.4 still limits the run (to 1 ms) instead of lifting the limit. NaN
    // and other negative values are no count of milliseconds.
    value = Deref(&timeOut);
    if (!IsAbsent(value)) {
      double milliseconds = 0;
      RETURN_IF_FAILED(AsDouble(value, &milliseconds));
      if (std::isnan(milliseconds) || (milliseconds < 0 && milliseconds != -1)) {
        return ReportSystemError(ERROR_INVALID_PARAMETER);
      }
      if (milliseconds > kLongestTimeOut) return DISP_E_OVERFLOW;
      if (milliseconds > 0) request.timeOut = static_cast<DWORD>(std::ceil(milliseconds));
    }

    request.maxOutput = kDefaultMaxOutput;
    value = Deref(&maxOutput);
    if (!IsAbsent(value)) {
      LONG limit = 0;
      RETURN_IF_FAILED(AsLong(value, &limit));
      if (limit < 0) return ReportSystemError(ERROR_INVALID_PARAMETER);
      request.maxOutput = static_cast<size_t>(limit);
    }

    RunOutcome outcome;
    if (const DWORD code = RunProgram(request, &outcome)) return ReportSystemError(code);
    return RunResult::Make(std::move(outcome), page, result);
  });
}

}  // namespace corvane

// Kernel.Run: the arguments as the runner takes them, and the result object.
#include <cmath>
#include <string>

#include "frame/dispatch.h"
#include "frame/names.h"
#include "frame/raii.h"
#include "process/kernel.h"
#include "process/portable/capture.h"
#include "process/portable/environment.h"
#include "process/runner.h"
#include "process/runresult.h"

namespace corvane {

namespace {

// The longest time-out, in milliseconds: that of a 32-bit integer.
constexpr double kLongestTimeOut = 2147483647.0;

// An optional argument that was left out, or given as Empty or Null.
bool Absent(const VARIANT* value) {
  return IsEmptyOrNull(value) ||
         (V_VT(value) == VT_ERROR && V_ERROR(value) == DISP_E_PARAMNOTFOUND);
}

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
// (a byte array, or an object such as a ByteArray whose value is one).
HRESULT InputBytes(const VARIANT* value, UINT codePage, std::string* bytes) {
  UniqueVariant inner;
  if (V_VT(value) == VT_DISPATCH && V_DISPATCH(value)) {
    DISPPARAMS none{};
    const HRESULT hr = V_DISPATCH(value)->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET,
                                                 &none, inner.get(), nullptr, nullptr);
    if (FAILED(hr)) return hr;
    value = inner.get();
  }
  if (V_VT(value) == (VT_ARRAY | VT_UI1) || V_VT(value) == (VT_BYREF | VT_ARRAY | VT_UI1)) {
    SAFEARRAY* array = V_VT(value) & VT_BYREF ? *V_ARRAYREF(value) : V_ARRAY(value);
    if (!array || SafeArrayGetDim(array) != 1) return DISP_E_TYPEMISMATCH;
    const ULONG count = array->rgsabound[0].cElements;
    SafeArrayData data(array);
    if (FAILED(data.status())) return data.status();
    bytes->assign(reinterpret_cast<const char*>(data.data()), count);
    return S_OK;
  }
  UniqueVariant text;
  HRESULT hr = AsText(value, &text);
  if (FAILED(hr)) return hr;
  const BSTR s = V_BSTR(text.get());
  const int length = static_cast<int>(SysStringLen(s));
  if (length == 0) return S_OK;
  const int size = WideCharToMultiByte(codePage, 0, s, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return HRESULT_FROM_WIN32(GetLastError());
  bytes->resize(static_cast<size_t>(size));
  WideCharToMultiByte(codePage, 0, s, length, &(*bytes)[0], size, nullptr, nullptr);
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
    // or the folder short at the system.
    if (NameText(commandLine).holdsNul()) return RefuseNul(Clsid(), NameKind::CommandLine);
    RunRequest request;
    request.commandLine.assign(commandLine ? commandLine : L"", SysStringLen(commandLine));
    if (Blank(request.commandLine)) return ReportSystemError(ERROR_INVALID_PARAMETER);

    // Output text: by default in the OEM code page, the one console programs write.
    LONG page = static_cast<LONG>(GetOEMCP());
    const VARIANT* value = Deref(&codePage);
    if (!Absent(value)) {
      if (const HRESULT hr = AsLong(value, &page); FAILED(hr)) return hr;
      if (!UsableCodePage(page)) return ReportSystemError(ERROR_INVALID_PARAMETER);
    }

    value = Deref(&input);
    if (!Absent(value)) {
      if (const HRESULT hr = InputBytes(value, static_cast<UINT>(page), &request.input);
          FAILED(hr)) {
        return hr;
      }
    }

    UniqueVariant directory;
    value = Deref(&currentDirectory);
    if (!Absent(value)) {
      if (const HRESULT hr = AsText(value, &directory); FAILED(hr)) return hr;
      if (NameText(V_BSTR(directory.get())).holdsNul()) return RefuseNul(Clsid(), NameKind::Folder);
      request.directory = V_BSTR(directory.get()) ? V_BSTR(directory.get()) : L"";
    }

    // The environment in the forms that CreateProcess takes.
    std::u16string block;
    value = Deref(&environment);
    if (!Absent(value)) {
      UniqueVariant text;
      if (const HRESULT hr = AsText(value, &text); FAILED(hr)) return hr;
      const BSTR s = V_BSTR(text.get());
      block = BuildEnvironmentBlock(reinterpret_cast<const char16_t*>(s), SysStringLen(s));
      request.environment = reinterpret_cast<const wchar_t*>(block.c_str());
    }

    // 0 and toInfinite (-1) wait to the end. A fraction rounds up, so that
    // 0.4 still limits the run (to 1 ms) instead of lifting the limit. NaN
    // and other negative values are no count of milliseconds.
    value = Deref(&timeOut);
    if (!Absent(value)) {
      double milliseconds = 0;
      if (const HRESULT hr = AsDouble(value, &milliseconds); FAILED(hr)) return hr;
      if (std::isnan(milliseconds) || (milliseconds < 0 && milliseconds != -1)) {
        return ReportSystemError(ERROR_INVALID_PARAMETER);
      }
      if (milliseconds > kLongestTimeOut) return DISP_E_OVERFLOW;
      if (milliseconds > 0) request.timeOut = static_cast<DWORD>(std::ceil(milliseconds));
    }

    request.maxOutput = kDefaultMaxOutput;
    value = Deref(&maxOutput);
    if (!Absent(value)) {
      LONG limit = 0;
      if (const HRESULT hr = AsLong(value, &limit); FAILED(hr)) return hr;
      if (limit < 0) return ReportSystemError(ERROR_INVALID_PARAMETER);
      request.maxOutput = static_cast<size_t>(limit);
    }

    RunOutcome outcome;
    if (const DWORD code = RunProgram(request, &outcome)) return ReportSystemError(code);
    return RunResult::Make(std::move(outcome), page, result);
  });
}

}  // namespace corvane

/*
 * Holds a finished run's outcome and the code page of its text. Make moves the outcome in once,
 * and every property then only reads it. Numbers and flags go out through Give. The outputs go out
 * either as text, decoded by Text, or as byte arrays from Bytes, which copy the bytes and pass the
 * code page on.
 */
#include "process/runresult.h"

#include <utility>

#include "bytes/bytearray.h"
#include "frame/raii.h"
#include "process/portable/capture.h"

namespace corvane {

namespace {
constexpr LONG kUtf8 = 65001;

// A plain value as a property's result.
template <class T, class Value>
HRESULT Give(Value value, T* result) {
  if (!result) return E_POINTER;
  *result = static_cast<T>(value);
  return S_OK;
}
}  // namespace

HRESULT RunResult::Make(RunOutcome&& outcome, LONG codePage, IRunResult** out) {
  *out = nullptr;
  RunResult* object = nullptr;
  RETURN_IF_FAILED(Create(&object));
  object->outcome_ = std::move(outcome);
  object->codePage_ = codePage;
  *out = object;
  return S_OK;
}

HRESULT RunResult::Text(const std::string& bytes, BSTR* result) const {
  if (!result) return E_POINTER;
  *result = nullptr;
  // Output cut at the limit may end inside a character; that part is left
  // out of the text (the bytes keep it).
  int size = static_cast<int>(bytes.size());
  if (codePage_ == kUtf8 && outcome_.truncated) {
    size = static_cast<int>(CompleteUtf8Length(bytes.data(), bytes.size()));
  }
  // Empty output gives an empty BSTR rather than null, and skips MultiByteToWideChar, which treats
  // a zero input length as failure and would reach the error path.
  if (size == 0) {
    *result = SysAllocStringLen(nullptr, 0);
    return *result ? S_OK : E_OUTOFMEMORY;
  }
  const UINT page = static_cast<UINT>(codePage_);
  // This first call only counts the characters. Flags of 0 leave out MB_ERR_INVALID_CHARS, so
  // bytes the code page lacks do not fail the call.
  const int length = MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return ReportLastError();
  // UniqueBstr frees the string on each early return; release hands it to the caller only on
  // success.
  UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(length)));
  if (!text.get()) return E_OUTOFMEMORY;
  if (MultiByteToWideChar(page, 0, bytes.data(), size, text.get(), length) != length) {
    return ReportLastError();
  }
  *result = text.release();
  return S_OK;
}

HRESULT RunResult::Bytes(const std::string& bytes, IByteArray** result) const {
  if (!result) return E_POINTER;
  *result = nullptr;
  ComPtr<IByteArrayInternal> array;
  RETURN_IF_FAILED(CreateByteArrayObject(array.put()));
  // No output is an empty array, not an array without data.
  RETURN_IF_FAILED(array->ReplaceContents(reinterpret_cast<const BYTE*>(bytes.data()),
                                          static_cast<LONG>(bytes.size())));
  // Its String reads the bytes as this result's text.
  array->put_CodePage(codePage_);
  *result = array.detach();
  return S_OK;
}

STDMETHODIMP RunResult::get_Output(BSTR* result) { return Text(outcome_.output, result); }

STDMETHODIMP RunResult::get_ErrorOutput(BSTR* result) { return Text(outcome_.errorOutput, result); }

// The cast to LONG turns kEndedByRunExitCode, 0xFFFFFFFF, into -1.
STDMETHODIMP RunResult::get_ExitCode(LONG* result) { return Give(outcome_.exitCode, result); }

STDMETHODIMP RunResult::get_TimedOut(VARIANT_BOOL* result) {
  return Give(outcome_.timedOut ? VARIANT_TRUE : VARIANT_FALSE, result);
}

STDMETHODIMP RunResult::get_Truncated(VARIANT_BOOL* result) {
  return Give(outcome_.truncated ? VARIANT_TRUE : VARIANT_FALSE, result);
}

STDMETHODIMP RunResult::get_Elapsed(double* result) { return Give(outcome_.elapsed, result); }

STDMETHODIMP RunResult::get_OutputBytes(IByteArray** result) {
  return Bytes(outcome_.output, result);
}

STDMETHODIMP RunResult::get_ErrorBytes(IByteArray** result) {
  return Bytes(outcome_.errorOutput, result);
}

}  // namespace corvane

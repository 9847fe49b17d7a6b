#include "process/run_result.h"

#include <utility>

#include "bytes/bytearray.h"
#include "frame/raii.h"
#include "frame/values.h"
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
  const DWORD error = TextFromCodePage(static_cast<UINT>(codePage_), bytes.data(), size,
                                       Unrepresentable::kReplace, result);
  if (error == ERROR_NOT_ENOUGH_MEMORY) return E_OUTOFMEMORY;
  return ReportSystemError(error);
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

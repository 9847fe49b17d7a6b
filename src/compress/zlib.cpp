// The ZLib object's members: the source types it accepts, where the result
// goes, and how result codes become automation errors.
#include "compress/zlib.h"

#include "compress/zlibconvert.h"
#include "frame/classes.h"
#include "frame/raii.h"

namespace corvane {

namespace {
// Deeper chains of variant references are not followed (a chain that refers
// back to itself would otherwise never end).
constexpr int kMaxReferenceDepth = 64;
}  // namespace

HRESULT CreateZLib(IUnknown* outer, REFIID iid, void** out) {
  return ZLib::Create(outer, iid, out);
}

STDMETHODIMP ZLib::Convert(VARIANT source, LONG convertType, LONG level, LONG outputType,
                           VARIANT* dest) {
  if (!dest) return E_POINTER;
  const VARIANT* value = &source;
  for (int depth = 0; V_VT(value) == (VT_BYREF | VT_VARIANT); ++depth) {
    if (depth == kMaxReferenceDepth || !V_VARIANTREF(value)) return S_OK;
    value = V_VARIANTREF(value);
  }
  const LONG type = convertType;
  const LONG output = outputType;
  UniqueVariant result;
  long code = 0;
  if (V_VT(value) == VT_BSTR) {
    code = zlibconvert::ConvertString(V_BSTR(value), type, level, output, result.get());
  } else if (V_VT(value) == (VT_ARRAY | VT_UI1) &&
             (!V_ARRAY(value) || V_ARRAY(value)->cDims == 1)) {
    // A byte array of one dimension, whose element count is its length;
    // one of more dimensions is a source of another kind.
    SAFEARRAY* array = V_ARRAY(value);
    if (!array) {
      code = zlibconvert::ConvertBuffer(nullptr, 0, type, level, output, result.get());
    } else {
      // Locked while zlib reads it; unlocked before the result is stored, as
      // dest may be the very variable that holds this array.
      SafeArrayData bytes(array);
      if (FAILED(bytes.status())) return bytes.status();
      const ULONG count = array->rgsabound[0].cElements;
      code = zlibconvert::ConvertBuffer(bytes.data(), count, type, level, output, result.get());
    }
  } else {
    return S_OK;  // other sources: nothing to do
  }
  if (code == zlibconvert::kOutputNotCreated) {
    SetErrorInfo(0, nullptr);  // drop what a failed ByteArray may have left
    return E_OUTOFMEMORY;
  }
  if (code != 0) return ReportZLibError(code);
  // The old value is released: scripts hand in variables that hold one.
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  result.release(dest);
  return ReportZLibError(0);
}

STDMETHODIMP ZLib::Compress(VARIANT source, LONG level, LONG outputType, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  return Convert(source, zlibconvert::kCompress, level, outputType, result);
}

STDMETHODIMP ZLib::UnCompress(VARIANT source, LONG outputType, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  return Convert(source, ctUnCompressZLib, static_cast<ZLibCompressLevels>(0), outputType, result);
}

HRESULT ZLib::ReportZLibError(LONG code) {
  switch (code) {
    case 0:
      return S_OK;
    case -6:
      return Fail("ZLib version error.", LibCode(-6));
    case -5:
      return Fail("ZLib buffer error.", LibCode(-5));
    case -4:
      return Fail("ZLib memory error.", LibCode(-4));
    case -3:
      return Fail("ZLib data error.", LibCode(-3));
    default:
      return ReportSystemError(static_cast<DWORD>(code));
  }
}

}  // namespace corvane

// The ZLib object's members: the source types it accepts, where the result
// goes, and how failures become automation errors.
#include "compress/zlibobject.h"

#include <zlib.h>

#include <algorithm>

#include "compress/zlib_failures.h"
#include "frame/classes.h"
#include "frame/dispatch.h"
#include "frame/raii.h"

namespace corvane {

using formats::Format;
using zlibconvert::Failure;
using zlibconvert::Outcome;
using zlibconvert::Request;
using namespace zlib_failures;

HRESULT CreateZLibInstance(IUnknown* outer, REFIID iid, void** out) {
  return ZLib::Create(outer, iid, out);
}

HRESULT ZLib::Run(const VARIANT* source, const Request& request, VARIANT* dest, Outcome* outcome) {
  // A chain of references that does not end is a source of another type.
  const VARIANT* value = Deref(source);
  UniqueVariant result;
  if (V_VT(value) == VT_BSTR) {
    *outcome = zlibconvert::ConvertString(V_BSTR(value), request, result.get());
  } else if (V_VT(value) == (VT_ARRAY | VT_UI1) &&
             (!V_ARRAY(value) || V_ARRAY(value)->cDims == 1)) {
    // A byte array of one dimension, whose element count is its length;
    // one of more dimensions is a source of another kind.
    SAFEARRAY* array = V_ARRAY(value);
    if (!array) {
      *outcome = zlibconvert::ConvertBuffer(nullptr, 0, request, result.get());
    } else {
      // Locked while it is read; unlocked before the result is stored, as
      // dest may be the very variable that holds this array.
      SafeArrayData bytes(array);
      RETURN_IF_FAILED(bytes.status());
      const ULONG count = array->rgsabound[0].cElements;
      *outcome = zlibconvert::ConvertBuffer(bytes.data(), count, request, result.get());
    }
  } else {
    return S_OK;  // other sources: nothing to do
  }
  if (!outcome->ok()) return S_OK;
  // The old value is released: scripts hand in variables that hold one.
  RETURN_IF_FAILED(VariantClear(dest));
  result.release(dest);
  return S_OK;
}

STDMETHODIMP ZLib::Convert(VARIANT source, LONG convertType, LONG level, LONG outputType,
                           VARIANT* dest) {
  if (!dest) return E_POINTER;
  Request request;
  request.compress = convertType == zlibconvert::kCompress;
  request.level = level;
  request.outputType = outputType;
  Outcome outcome;
  RETURN_IF_FAILED(Run(&source, request, dest, &outcome));
  // No result could be made: out of memory, without a description (also
  // none that a failed ByteArray left).
  if (outcome.failure == Failure::kNoOutput) return FailBare(E_OUTOFMEMORY);
  return ReportZLibError(outcome.ZLibCode());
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

STDMETHODIMP ZLib::CompressAs(VARIANT source, LONG format, LONG level, LONG outputType,
                              VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  Request request;
  request.compress = true;
  if (!formats::FormatFromNumber(format, &request.format) || request.format == Format::kAuto) {
    return Fail(kUnknownCompressFormat);
  }
  if (level < -1 || level > 9) return Fail(kBadLevel);
  request.level = level;
  request.outputType = outputType;
  return RunAs(&source, request, result);
}

STDMETHODIMP ZLib::UnCompressAs(VARIANT source, LONG format, LONG outputType, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  Request request;
  if (!formats::FormatFromNumber(format, &request.format)) {
    return Fail(kUnknownFormat);
  }
  request.strict = true;
  request.outputType = outputType;
  return RunAs(&source, request, result);
}

HRESULT ZLib::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excep, UINT* argErr, bool* handled) {
  *handled = false;
  if (!params || !(flags & DISPATCH_METHOD)) return S_OK;
  static const DISPID compressAs = MemberId(L"CompressAs");
  static const DISPID unCompressAs = MemberId(L"UnCompressAs");
  static const DISPID compressFile = MemberId(L"CompressFile");
  static const DISPID unCompressFile = MemberId(L"UnCompressFile");
  // The parameters, and the first optional one: CompressAs(source, Format,
  // [Level], [OutputType]), UnCompressAs(source, [Format], [OutputType]),
  // CompressFile(Source, Destination, Format, [Level]),
  // UnCompressFile(Source, Destination, [Format]).
  struct Shape {
    DISPID id;
    UINT parameters, firstOptional;
  };
  const Shape shapes[] = {
      {compressAs, 4, 2}, {unCompressAs, 3, 1}, {compressFile, 4, 3}, {unCompressFile, 3, 2}};
  const Shape* shape = nullptr;
  for (const Shape& s : shapes) {
    if (s.id == id) shape = &s;
  }
  if (!shape) return S_OK;
  const UINT parameters = shape->parameters;
  const UINT firstOptional = shape->firstOptional;
  Arguments args;
  if (args.Map(params, parameters, argErr) != S_OK) return S_OK;  // reported as usual
  VARIANT given[Arguments::kMaxParameters];
  std::copy(params->rgvarg, params->rgvarg + params->cArgs, given);
  bool changed = false;
  for (UINT p = firstOptional; p < parameters; ++p) {
    if (args.Missing(p) || V_VT(args[p]) != VT_EMPTY) continue;
    // The marker of a left-out argument, so that its default applies.
    given[args.Origin(p)] = LeftOutMarker();
    changed = true;
  }
  if (!changed) return S_OK;
  *handled = true;
  DISPPARAMS adjusted = *params;
  adjusted.rgvarg = given;
  return Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &adjusted, result, excep, argErr);
}

HRESULT ZLib::RunAs(const VARIANT* source, const Request& request, VARIANT* result) {
  Outcome outcome;
  const HRESULT hr = Run(source, request, result, &outcome);
  return FAILED(hr) ? hr : ReportFailure(outcome, request.format);
}

HRESULT ZLib::ReportFailure(const Outcome& outcome, Format format) {
  switch (outcome.failure) {
    case Failure::kNone:
      return S_OK;
    case Failure::kNotTheFormat:
      switch (format) {
        case Format::kZLib:
          return Fail(kNotZLib);
        case Format::kGZip:
          return Fail(kNotGZip);
        case Format::kAuto:
          return Fail(kNeitherFormat);
        default:
          return Fail(kCorrupt);
      }
    case Failure::kCorrupt:
      return Fail(kCorrupt);
    case Failure::kCheckValue:
      return Fail(kCheckValue);
    case Failure::kTrailingBytes:
      return Fail(kTrailingBytes);
    case Failure::kNeedsDictionary:
      return Fail(kNeedsDictionary);
    case Failure::kCutShort:
      return Fail(kCutShort);
    case Failure::kTooLarge:
      return Fail(kTooLarge);
    case Failure::kBadLevel:
      return Fail(kBadLevel);
    case Failure::kZLibMemory:
      return Fail(kZLibMemory);
    case Failure::kSystem:
      return ReportSystemError(outcome.system);
    case Failure::kNoOutput:
      return FailBare(E_OUTOFMEMORY);
  }
  return Fail(kCorrupt);
}

HRESULT ZLib::ReportZLibError(LONG code) {
  switch (code) {
    case Z_OK:
      return S_OK;
    case Z_VERSION_ERROR:
      return Fail(kZLibVersion);
    case Z_BUF_ERROR:
      return Fail(kZLibBuffer);
    case Z_MEM_ERROR:
      return Fail(kZLibMemory);
    case Z_DATA_ERROR:
      return Fail(kZLibData);
    default:
      return ReportSystemError(static_cast<DWORD>(code));
  }
}

}  // namespace corvane

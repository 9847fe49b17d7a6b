// The ZLib object: compresses and decompresses strings and byte arrays in the
// zlib format (IZLib), and in the gzip and raw deflate formats (IZLib2), and
// returns the result in one of four forms.
#pragma once

#include "Corvane.h"
#include "compress/zlibconvert.h"
#include "frame/comobject.h"

namespace corvane {

// IZLib2 plus the result mapping, which the conversions call through the
// object's own interface.
struct IZLibInternal : IZLib2 {
  // 0 gives S_OK; the zlib codes -3 to -6 their own messages; every other
  // code is reported as a system error.
  virtual HRESULT STDMETHODCALLTYPE ReportZLibError(LONG code) = 0;
};

class ZLib final : public ComObject<ZLib, IZLibInternal> {
 public:
  static const CLSID& Clsid() { return CLSID_ZLib; }
  static const IID& Iid() { return IID_IZLib2; }
  // IZLib2's vtable starts with IZLib's slots: both are answered by it.
  static bool AnswersIid(REFIID iid) {
    return IsEqualIID(iid, IID_IZLib2) || IsEqualIID(iid, IID_IZLib);
  }

  // IZLib
  STDMETHODIMP Convert(VARIANT source, LONG convertType, LONG level, LONG outputType,
                       VARIANT* dest) override;
  STDMETHODIMP Compress(VARIANT source, LONG level, LONG outputType, VARIANT* result) override;
  STDMETHODIMP UnCompress(VARIANT source, LONG outputType, VARIANT* result) override;

  // IZLib2
  STDMETHODIMP CompressAs(VARIANT source, LONG format, LONG level, LONG outputType,
                          VARIANT* result) override;
  STDMETHODIMP UnCompressAs(VARIANT source, LONG format, LONG outputType, VARIANT* result) override;

  // Class-internal operation
  HRESULT STDMETHODCALLTYPE ReportZLibError(LONG code) override;

  // CompressAs and UnCompressAs take an Empty optional argument as left out
  // (JScript's undefined, VBScript's Empty); every other call goes to the
  // type information.
  HRESULT InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                       UINT* argErr, bool* handled);

 private:
  friend class ComObject<ZLib, IZLibInternal>;
  ZLib() = default;
  ~ZLib() override = default;

  // Runs the request on the source's bytes into dest (S_OK and nothing done
  // for sources of other types); failures come back as the Outcome.
  static HRESULT Run(const VARIANT* source, const zlibconvert::Request& request, VARIANT* dest,
                     zlibconvert::Outcome* outcome);
  // Run for CompressAs and UnCompressAs, failures reported by ReportFailure.
  static HRESULT RunAs(const VARIANT* source, const zlibconvert::Request& request, VARIANT* result);
  // The failures of CompressAs and UnCompressAs, each with its own message.
  static HRESULT ReportFailure(const zlibconvert::Outcome& outcome, formats::Format format);
};

}  // namespace corvane

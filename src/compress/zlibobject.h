// The ZLib object: compresses and decompresses strings and byte arrays in the
// zlib format (IZLib), and in the gzip and raw deflate formats (IZLib2), and
// returns the result in one of four forms; files of any size file to file,
// streamed (IZLib3).
#pragma once

#include "Corvane.h"
#include "compress/zlibconvert.h"
#include "frame/comobject.h"

namespace corvane {

// IZLib3 plus the result mapping, which the conversions call through the
// object's own interface.
struct IZLibInternal : IZLib3 {
  // 0 gives S_OK; the zlib codes -3 to -6 their own messages; every other
  // code is reported as a system error.
  virtual HRESULT STDMETHODCALLTYPE ReportZLibError(LONG code) = 0;
};

class ZLib final : public ComObject<ZLib, IZLibInternal> {
 public:
  static const CLSID& Clsid() { return CLSID_ZLib; }
  static const IID& Iid() { return IID_IZLib3; }
  // IZLib3's vtable starts with IZLib2's slots, and those with IZLib's: all
  // three are answered by it.
  static bool AnswersIid(REFIID iid) {
    return IsEqualIID(iid, IID_IZLib3) || IsEqualIID(iid, IID_IZLib2) || IsEqualIID(iid, IID_IZLib);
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

  // IZLib3
  STDMETHODIMP CompressFile(BSTR sourceFile, BSTR destinationFile, LONG format, LONG level,
                            double* result) override;
  STDMETHODIMP UnCompressFile(BSTR sourceFile, BSTR destinationFile, LONG format,
                              double* result) override;

  // Class-internal operation
  HRESULT STDMETHODCALLTYPE ReportZLibError(LONG code) override;

  // CompressAs, UnCompressAs and the file members take an Empty optional
  // argument as left out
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
  // CompressFile and UnCompressFile: source streamed into destination.
  HRESULT ConvertFile(BSTR sourceFile, BSTR destinationFile, bool compress, formats::Format format,
                      LONG level, double* result);
  // The failures of CompressAs and UnCompressAs, each with its own message.
  static HRESULT ReportFailure(const zlibconvert::Outcome& outcome, formats::Format format);
};

}  // namespace corvane

// The ZLib object: compresses and decompresses strings and byte arrays in the
// zlib format and returns the result in one of four forms.
#pragma once

#include "Corvane.h"
#include "frame/comobject.h"

namespace corvane {

// IZLib plus the result mapping, which the conversions call through the
// object's own interface.
struct IZLibInternal : IZLib {
  // 0 gives S_OK; the zlib codes -3 to -6 their own messages; every other
  // code is reported as a system error.
  virtual HRESULT STDMETHODCALLTYPE ReportZLibError(LONG code) = 0;
};

class ZLib final : public ComObject<ZLib, IZLibInternal> {
 public:
  static const CLSID& Clsid() { return CLSID_ZLib; }
  static const IID& Iid() { return IID_IZLib; }

  // IZLib
  STDMETHODIMP Convert(VARIANT source, LONG convertType, LONG level, LONG outputType,
                       VARIANT* dest) override;
  STDMETHODIMP Compress(VARIANT source, LONG level, LONG outputType, VARIANT* result) override;
  STDMETHODIMP UnCompress(VARIANT source, LONG outputType, VARIANT* result) override;

  // Class-internal operation
  HRESULT STDMETHODCALLTYPE ReportZLibError(LONG code) override;

 private:
  friend class ComObject<ZLib, IZLibInternal>;
  ZLib() = default;
  ~ZLib() override = default;
};

}  // namespace corvane

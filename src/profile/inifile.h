// The INIFile object: integers and strings of profile files, or of the
// system's own profile when no file is named.
#pragma once

#include "Corvane.h"
#include "frame/comobject.h"

namespace corvane {

class INIFile final : public ComObject<INIFile, IINIFile> {
 public:
  static const CLSID& Clsid() { return CLSID_INIFile; }
  static const IID& Iid() { return IID_IINIFile; }

  // IINIFile (the member names are also Windows macros; both sides of the
  // interface see the same expansion).
  STDMETHODIMP GetProfileInt(BSTR appName, BSTR keyName, LONG defaultValue, BSTR fileName,
                             LONG* result) override;
  STDMETHODIMP GetProfileString(BSTR appName, BSTR keyName, BSTR defaultValue, BSTR fileName,
                                BSTR* result) override;
  STDMETHODIMP WriteProfileInt(BSTR appName, BSTR keyName, LONG value, BSTR fileName) override;
  STDMETHODIMP WriteProfileString(BSTR appName, BSTR keyName, BSTR value, BSTR fileName) override;

  // Null in a section, key or value argument of GetProfileString and
  // WriteProfileString stands for the null string, which scripts cannot
  // write otherwise.
  HRESULT InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                       UINT* argErr, bool* handled);

 private:
  friend class ComObject<INIFile, IINIFile>;
  INIFile() = default;
  ~INIFile() override = default;
};

}  // namespace corvane

// The ByteArray object: a block of bytes that scripts fill and read as a byte
// array, as single bytes and as text through a code page.
#pragma once

#include <cstdint>
#include <vector>

#include "Corvane.h"
#include "bytes/portable/text_decoding.h"
#include "frame/comobject.h"
#include "frame/raii.h"
#include "frame/values.h"

namespace corvane {

enum class SearchDirection { Forwards, Backwards };

// IByteArray3 (which extends IByteArray2, which extends IByteArray) plus the
// operations that other parts of the library call.
struct IByteArrayInternal : IByteArray3 {
  // Replaces the data with a copy of count bytes (count < 0: no data).
  virtual HRESULT STDMETHODCALLTYPE ReplaceContents(const BYTE* source, LONG count) = 0;
  // Takes a one-dimensional byte array as the data, without copying it.
  virtual HRESULT STDMETHODCALLTYPE AdoptContents(SAFEARRAY* array) = 0;
  // Find and FindRev: the 1-based position of What from start, 0 if absent.
  virtual HRESULT STDMETHODCALLTYPE SearchBytes(VARIANT what, LONG start, LONG* result,
                                                SearchDirection direction) = 0;
};

// A new ByteArray in its initial state, with one reference for the caller.
HRESULT CreateByteArrayObject(IByteArrayInternal** out);

// A byte array of count elements, lower bound 0, whose data is not cleared
// first (as SafeArrayCreateVector clears it): for storage that is written
// whole at once, and of which only the pages written take memory. The data
// comes from the array's own allocator, so SafeArrayRedim and
// SafeArrayDestroy treat it as their own. Null when it cannot be made.
SAFEARRAY* UnclearedByteArray(ULONG count);

class ByteArray final : public ComObject<ByteArray, IByteArrayInternal>, public IHeldBytes {
 public:
  static const CLSID& Clsid() { return CLSID_ByteArray; }
  static const IID& Iid() { return IID_IByteArray3; }
  // Early-bound clients of the earlier interfaces keep getting the object.
  static bool AnswersIid(REFIID iid) {
    return IsEqualIID(iid, IID_IByteArray3) || IsEqualIID(iid, IID_IByteArray2) ||
           IsEqualIID(iid, IID_IByteArray);
  }

  // The value rules read the data in place (frame/values.h).
  static IUnknown* InternalInterface(ByteArray* self, REFIID iid) {
    return IsEqualIID(iid, IID_IHeldBytes) ? static_cast<IHeldBytes*>(self) : nullptr;
  }
  SAFEARRAY* STDMETHODCALLTYPE HeldBytes() override { return data_.get(); }
  // IUnknown, for both bases.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    return ComObject::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ComObject::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return ComObject::Release(); }

  // IByteArray
  STDMETHODIMP get_ByteArray(VARIANT index, VARIANT* result) override;
  STDMETHODIMP put_ByteArray(VARIANT index, VARIANT value) override;
  STDMETHODIMP get_String(BSTR* result) override;
  STDMETHODIMP put_String(BSTR text) override;
  STDMETHODIMP get_Length(LONG* result) override;
  STDMETHODIMP put_Length(LONG length) override;
  STDMETHODIMP Mid(LONG start, LONG length, IByteArray** result) override;
  STDMETHODIMP Left(LONG length, IByteArray** result) override;
  STDMETHODIMP Right(LONG length, IByteArray** result) override;
  STDMETHODIMP Find(VARIANT what, LONG startIndex, LONG* result) override;
  STDMETHODIMP FindRev(VARIANT what, LONG startIndex, LONG* result) override;
  STDMETHODIMP SaveAs(BSTR fileName) override;
  STDMETHODIMP ReadFrom(BSTR fileName, LONG length) override;
  STDMETHODIMP SetSize(LONG newSize) override;
  STDMETHODIMP get_HexString(BSTR* result) override;
  STDMETHODIMP get_CodePage(LONG* result) override;
  STDMETHODIMP put_CodePage(LONG codePage) override;
  STDMETHODIMP get_CharSet(VARIANT* result) override;
  STDMETHODIMP put_CharSet(VARIANT value) override;

  // IByteArray2
  STDMETHODIMP put_HexString(BSTR text) override;
  STDMETHODIMP get_Base64String(BSTR* result) override;
  STDMETHODIMP put_Base64String(BSTR text) override;
  STDMETHODIMP Digest(VARIANT algorithm, IByteArray2** result) override;
  STDMETHODIMP HMAC(VARIANT algorithm, VARIANT key, IByteArray2** result) override;

  // IByteArray3
  STDMETHODIMP AppendTo(BSTR fileName) override;
  STDMETHODIMP FileDigest(BSTR fileName, VARIANT algorithm, IByteArray2** result) override;
  STDMETHODIMP FileHMAC(BSTR fileName, VARIANT algorithm, VARIANT key,
                        IByteArray2** result) override;
  STDMETHODIMP ReadFromStart(BSTR fileName, LONG length, VARIANT start) override;

  // ReadFrom with a third argument (Start) goes to ReadFromStart; every
  // other call goes to the type information.
  HRESULT InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                       UINT* argErr, bool* handled);

  // Class-internal operations
  HRESULT STDMETHODCALLTYPE ReplaceContents(const BYTE* source, LONG count) override;
  HRESULT STDMETHODCALLTYPE AdoptContents(SAFEARRAY* array) override;
  HRESULT STDMETHODCALLTYPE SearchBytes(VARIANT what, LONG start, LONG* result,
                                        SearchDirection direction) override;

 private:
  friend class ComObject<ByteArray, IByteArrayInternal>;
  ByteArray();
  ~ByteArray() override;

  // Takes ownership of array as the data and sets length_ from it.
  void Adopt(SAFEARRAY* array);
  void Discard();
  HRESULT PutWhole(const VARIANT* value);
  HRESULT PutByte(LONG index, const VARIANT* value);
  // A new object holding count bytes from offset; the slices' common step.
  HRESULT Slice(LONG offset, LONG count, IByteArray** result);
  // Replaces the data with the bytes that decode reads from text into an
  // array of bound bytes; a refused text leaves the data unchanged.
  using TextDecoder = TextDecodeResult (*)(const OLECHAR* text, std::size_t length, uint8_t* out);
  HRESULT PutDecoded(BSTR text, std::size_t bound, TextDecoder decode, TextForm form);
  // The digest (or with a key, the HMAC) of the data, or of the file of
  // that name, as a new object.
  HRESULT DigestOf(const VARIANT* algorithm, const VARIANT* key, BSTR fileName,
                   IByteArray2** result);
  // SaveAs and AppendTo: all the bytes in one write to an open file.
  HRESULT WriteData(HANDLE file);
  // ReadFrom's work: Length bytes from the 1-based position start.
  HRESULT ReadPart(BSTR fileName, LONG length, int64_t start);
  // The bytes of an HMAC key: a ByteArray object, a byte array, or text in
  // the object's code page.
  HRESULT KeyBytes(const VARIANT* key, ValueBytes* bytes);

  LONG length_ = 0;
  LONG codePage_ = 0;
  UniqueVariant charSet_;
  UniqueSafeArray data_;
};

// The index rule: Empty and anything not convertible to a 32-bit integer
// give -1, everything else its integer value.
LONG IndexFromVariant(const VARIANT* value);

}  // namespace corvane

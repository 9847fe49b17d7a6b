// The bytes as Base64 and hexadecimal text, both ways.
#include "bytes/bytearray.h"
#include "bytes/bytearray_failures.h"
#include "bytes/portable/base64_text.h"
#include "bytes/portable/hex_text.h"

namespace corvane {

using namespace bytearray_failures;

namespace {

// The longest string: its size in bytes must fit in 31 bits.
constexpr std::size_t kLongestString = 0x3FFFFFFE;
}  // namespace

// With no array held, the result stays null and the call succeeds. An empty array gives an
// allocated empty string. Otherwise the string is allocated at exactly the encoded length and then
// filled in place.
STDMETHODIMP ByteArray::get_Base64String(BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!data_) return S_OK;
  const std::size_t length = static_cast<std::size_t>(length_);
  const std::size_t chars = Base64EncodedLength(length);
  // This cap keeps the string's size in bytes (two per character) within 31 bits, and it is
  // checked before any allocation.
  if (chars > kLongestString) return Fail(kInsufficientMemory);
  // A null source makes SysAllocStringLen leave the characters unset, so the encoder must write
  // every one of them.
  UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(chars)));
  if (!text.get()) return Fail(kInsufficientMemory);
  if (length > 0) {
    SafeArrayData bytes(data_.get());
    // If this returns early, UniqueBstr frees the string and *result stays null.
    RETURN_IF_FAILED(bytes.status());
    Base64Encode(bytes.data(), length, text.get());
  }
  *result = text.release();
  return S_OK;
}

STDMETHODIMP ByteArray::put_Base64String(BSTR text) {
  const std::size_t length = SysStringLen(text);
  // A null text has length 0, so its bound is 0 and an empty array takes the place of the current
  // data.
  return PutDecoded(text, text ? Base64DecodedBound(text, length) : 0, Base64Decode<OLECHAR>,
                    TextForm::kBase64);
}

STDMETHODIMP ByteArray::get_HexString(BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!data_) return S_OK;
  const LONG length = length_;
  // Two characters per byte; a string's size in bytes must fit in 31 bits.
  if (length > 0x1FFFFFFE) return Fail(kInsufficientMemory);
  UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(2 * length)));
  if (!text.get()) return Fail(kInsufficientMemory);
  if (length > 0) {
    SafeArrayData bytes(data_.get());
    RETURN_IF_FAILED(bytes.status());
    HexEncode(bytes.data(), static_cast<size_t>(length), text.get());
  }
  *result = text.release();
  return S_OK;
}

STDMETHODIMP ByteArray::put_HexString(BSTR text) {
  return PutDecoded(text, HexDecodedBound(SysStringLen(text)), HexDecode<OLECHAR>, TextForm::kHex);
}

// Creates a byte vector of the bound's size, decodes into it, shrinks it to the bytes actually
// produced and only then adopts it. Any failure before Adopt destroys the new array with
// UniqueSafeArray.
HRESULT ByteArray::PutDecoded(BSTR text, std::size_t bound, TextDecoder decode, TextForm form) {
  return NoThrow([&]() -> HRESULT {
    const std::size_t length = SysStringLen(text);
    UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bound)));
    if (!array) return Fail(kArrayNotCreated);
    TextDecodeResult read{TextDecodeResult::kOk, 0, 0};
    if (bound > 0) {
      SafeArrayData bytes(array.get());
      RETURN_IF_FAILED(bytes.status());
      read = decode(text, length, bytes.data());
    } else if (length > 0) {
      // A bound of 0 with text present, for example only blanks, still runs the decoder, so bad
      // characters are refused and not ignored.
      uint8_t none = 0;  // a text that holds no whole byte
      read = decode(text, length, &none);
    }
    if (read.status != TextDecodeResult::kOk) {
      // A failure at the end of the text, such as text cut short, has no character to name, so 0
      // is passed instead.
      const uint32_t refused = read.position < length ? text[read.position] : 0;
      const std::string described = DescribeRefusal(form, read, refused);
      return Fail(kRefusedText.WithMessage(described.c_str()));
    }
    // Blanks and line breaks make the bound larger than the bytes read.
    if (read.produced != bound) {
      SAFEARRAYBOUND exact{static_cast<ULONG>(read.produced), 0};
      // A failed shrink leaves the new array unadopted, and it is freed on return.
      if (FAILED(SafeArrayRedim(array.get(), &exact))) return Fail(kArrayNotCreated);
    }
    Adopt(array.release());
    return S_OK;
  });
}

}  // namespace corvane

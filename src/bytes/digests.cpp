// Digests and HMAC of the bytes: the cryptographic hashes through the
// system's cryptography API, CRC-32 and Adler-32 through libdeflate. Each
// result is a new ByteArray object.
#include "bytes/bytearray.h"
#include "bytes/bytearray_failures.h"

#include <bcrypt.h>
#include <libdeflate.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "bytes/portable/digest_names.h"
#include "frame/names.h"
#include "frame/raii.h"

namespace corvane {

using namespace bytearray_failures;

namespace {
constexpr std::size_t kLongestDigest = 64;

void CloseProvider(BCRYPT_ALG_HANDLE provider) { BCryptCloseAlgorithmProvider(provider, 0); }
void DestroyHash(BCRYPT_HASH_HANDLE hash) { BCryptDestroyHash(hash); }
using AlgorithmProvider = UniqueResource<BCRYPT_ALG_HANDLE, CloseProvider>;
using HashObject = UniqueResource<BCRYPT_HASH_HANDLE, DestroyHash>;

const wchar_t* SystemAlgorithmName(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::kMd5:
      return BCRYPT_MD5_ALGORITHM;
    case DigestAlgorithm::kSha1:
      return BCRYPT_SHA1_ALGORITHM;
    case DigestAlgorithm::kSha256:
      return BCRYPT_SHA256_ALGORITHM;
    case DigestAlgorithm::kSha384:
      return BCRYPT_SHA384_ALGORITHM;
    case DigestAlgorithm::kSha512:
      return BCRYPT_SHA512_ALGORITHM;
    default:
      return nullptr;
  }
}

// The algorithm that a name or a DigestAlgorithms number chooses.
DigestAlgorithm AlgorithmFrom(const VARIANT* value) {
  value = Deref(value);
  switch (V_VT(value)) {
    case VT_BSTR: {
      const BSTR name = V_BSTR(value);
      const UINT length = SysStringLen(name);
      std::string ascii(length, '\0');
      for (UINT i = 0; i < length; ++i) {
        if (name[i] >= 0x80) return DigestAlgorithm::kNone;
        ascii[i] = static_cast<char>(name[i]);
      }
      return DigestFromAsciiName(ascii);
    }
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
      return DigestAlgorithm::kNone;
    default: {
      // A number names an algorithm only when it is whole: 2.5 is none
      // (rounding would choose one).
      UniqueVariant number;
      if (FAILED(VariantChangeType(number.get(), const_cast<VARIANT*>(value), 0, VT_R8))) {
        return DigestAlgorithm::kNone;
      }
      const double d = V_R8(number.get());
      if (!(d >= INT32_MIN && d <= INT32_MAX) || d != std::floor(d)) return DigestAlgorithm::kNone;
      return DigestFromNumber(static_cast<int32_t>(d));
    }
  }
}

// A 32-bit checksum as four bytes, most significant first.
void StoreBigEndian(uint32_t value, BYTE* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (24 - 8 * i));
}

// One digest (or with a key, one HMAC) computed in steps: the hashes
// through the system's cryptography API, the checksums through libdeflate.
class DigestRun {
 public:
  NTSTATUS Start(DigestAlgorithm algorithm, const ValueBytes* key) {
    algorithm_ = algorithm;
    if (algorithm == DigestAlgorithm::kCrc32) return 0;
    if (algorithm == DigestAlgorithm::kAdler32) {
      checksum_ = 1;
      return 0;
    }
    NTSTATUS status = BCryptOpenAlgorithmProvider(provider_.put(), SystemAlgorithmName(algorithm),
                                                  nullptr, key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0);
    if (!BCRYPT_SUCCESS(status)) return status;
    // An empty key is the same HMAC key as one zero byte (keys are filled up
    // with zero bytes to the block length), and that one every system takes.
    BYTE zero = 0;
    BYTE* secret = nullptr;
    ULONG secretLength = 0;
    if (key) {
      secret = key->size() == 0 ? &zero : const_cast<BYTE*>(key->data());
      secretLength = key->size() == 0 ? 1 : static_cast<ULONG>(key->size());
    }
    return BCryptCreateHash(provider_.get(), hash_.put(), nullptr, 0, secret, secretLength, 0);
  }

  NTSTATUS Add(const BYTE* data, ULONG count) {
    if (algorithm_ == DigestAlgorithm::kCrc32) {
      checksum_ = libdeflate_crc32(static_cast<uint32_t>(checksum_), data, count);
      return 0;
    }
    if (algorithm_ == DigestAlgorithm::kAdler32) {
      checksum_ = libdeflate_adler32(checksum_, data, count);
      return 0;
    }
    return BCryptHashData(hash_.get(), const_cast<BYTE*>(data), count, 0);
  }

  NTSTATUS Finish(BYTE* out, ULONG length) {
    if (algorithm_ == DigestAlgorithm::kCrc32 || algorithm_ == DigestAlgorithm::kAdler32) {
      StoreBigEndian(checksum_, out);
      return 0;
    }
    return BCryptFinishHash(hash_.get(), out, length, 0);
  }

 private:
  DigestAlgorithm algorithm_ = DigestAlgorithm::kNone;
  uint32_t checksum_ = 0;
  AlgorithmProvider provider_;
  HashObject hash_;
};

// A file is read in steps of this size.
constexpr DWORD kFileStep = 1024 * 1024;

// Adds the bytes of the file to run, a step at a time: the system's error
// code of a failed open or read (0 when all were read), and in *status the
// first failure of the run.
DWORD AddFile(const NameText& fileName, DigestRun& run, NTSTATUS* status) {
  UniqueHandle file(CreateFileW(fileName.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return GetLastError();
  UniqueLocal<BYTE> buffer(static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, kFileStep)));
  if (!buffer.get()) return GetLastError();
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer.get(), kFileStep, &read, nullptr)) return GetLastError();
    if (read == 0) return 0;
    *status = run.Add(buffer.get(), read);
    if (!BCRYPT_SUCCESS(*status)) return 0;
  }
}

}  // namespace

STDMETHODIMP ByteArray::Digest(VARIANT algorithm, IByteArray2** result) {
  return DigestOf(&algorithm, nullptr, nullptr, result);
}

STDMETHODIMP ByteArray::HMAC(VARIANT algorithm, VARIANT key, IByteArray2** result) {
  return DigestOf(&algorithm, &key, nullptr, result);
}

STDMETHODIMP ByteArray::FileDigest(BSTR fileName, VARIANT algorithm, IByteArray2** result) {
  return DigestOf(&algorithm, nullptr, fileName, result);
}

STDMETHODIMP ByteArray::FileHMAC(BSTR fileName, VARIANT algorithm, VARIANT key,
                                 IByteArray2** result) {
  return DigestOf(&algorithm, &key, fileName, result);
}

HRESULT ByteArray::DigestOf(const VARIANT* algorithmValue, const VARIANT* keyValue, BSTR fileName,
                            IByteArray2** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return NoThrow([&]() -> HRESULT {
    const DigestAlgorithm algorithm = AlgorithmFrom(algorithmValue);
    if (algorithm == DigestAlgorithm::kNone) return Fail(kUnknownAlgorithm);
    ValueBytes key;
    if (keyValue) {
      if (!IsHashAlgorithm(algorithm)) return Fail(kNoHmac);
      RETURN_IF_FAILED(KeyBytes(keyValue, &key));
    }
    const NameText name(fileName);
    if (fileName && name.holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);

    DigestRun run;
    NTSTATUS status = run.Start(algorithm, keyValue ? &key : nullptr);
    if (BCRYPT_SUCCESS(status)) {
      if (fileName) {
        if (const DWORD error = AddFile(name, run, &status)) return ReportSystemError(error);
      } else {
        SafeArrayData bytes(length_ > 0 ? data_.get() : nullptr);
        if (length_ > 0 && FAILED(bytes.status())) return bytes.status();
        const BYTE none = 0;
        status = run.Add(length_ > 0 ? bytes.data() : &none, static_cast<ULONG>(length_));
      }
    }
    BYTE digest[kLongestDigest];
    const ULONG digestLength = static_cast<ULONG>(DigestLength(algorithm));
    if (BCRYPT_SUCCESS(status)) status = run.Finish(digest, digestLength);
    if (!BCRYPT_SUCCESS(status)) return Fail(kNotComputed.WithCode(HRESULT_FROM_NT(status)));

    IByteArrayInternal* object = nullptr;
    if (FAILED(CreateByteArrayObject(&object)) || !object) return E_OUTOFMEMORY;
    ComPtr<IByteArrayInternal> owner = ComPtr<IByteArrayInternal>::Attach(object);
    RETURN_IF_FAILED(object->ReplaceContents(digest, static_cast<LONG>(digestLength)));
    *result = owner.detach();
    return S_OK;
  });
}

HRESULT ByteArray::KeyBytes(const VARIANT* key, ValueBytes* bytes) {
  // A ByteArray object (read in place), a byte array, or text in the
  // object's code page. A key must never silently become another key: text
  // with a character the code page lacks is refused, not approximated.
  ByteRules rules;
  rules.codePage = static_cast<UINT>(codePage_);
  rules.unrepresentable = Unrepresentable::kRefuse;
  rules.arrayByReference = true;
  rules.objects = &IID_IByteArray;
  rules.secret = true;
  const HRESULT hr = bytes->Read(key, rules);
  if (hr == S_FALSE) return Fail(kUnknownKeyType.WithCode(LibCode(bytes->type())));
  if (hr == HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)) return Fail(kKeyNotRepresentable);
  if (FAILED(hr) && HRESULT_FACILITY(hr) == FACILITY_WIN32) {
    return ReportSystemError(HRESULT_CODE(hr));
  }
  return hr;
}

}  // namespace corvane

// Benchmark rows of ByteArray's Base64 text and digests. Each product side
// calls the registered DLL through IByteArray2; each baseline does the same
// work directly: a plain table-driven codec writing into new storage, the
// system's cryptography API, libdeflate's checksums.
#include <windows.h>
#include <bcrypt.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <libdeflate.h>

#include "Corvane.h"
#include "bench.h"
#include "client.h"
#include "frame/raii.h"

using corvane::ComPtr;
using corvane::UniqueBstr;

namespace {

// 64 << 20 is 67,108,864 bytes, the 64 MB the row names use.
const size_t kSize = 64u << 20;

// Pseudo-random bytes, the same on every run.
std::vector<BYTE> SomeBytes(size_t n) {
  // A fixed seed gives the same bytes on every run; each draw keeps only its low eight bits.
  std::mt19937 random(12345);
  std::vector<BYTE> bytes(n);
  std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<BYTE>(random()); });
  return bytes;
}

// Creates the object in-process and loads the data into it through put_ByteArray, with an empty
// VARIANT as the first argument.
ComPtr<IByteArray2> ByteArrayHolding(const std::vector<BYTE>& data) {
  ComPtr<IByteArray2> bytes;
  CoCreateInstance(CLSID_ByteArray, nullptr, CLSCTX_INPROC_SERVER, IID_IByteArray2,
                   bytes.put_void());
  const corvane::UniqueVariant all = bench::ByteArrayVariant(data.data(), data.size());
  VARIANT none;
  VariantInit(&none);
  bytes->put_ByteArray(none, *all.get());
  return bytes;
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The plain encoder: three bytes to four characters through the alphabet,
// into a new string.
BSTR PlainEncode(const BYTE* in, size_t n) {
  // Four characters for each started group of three bytes: 5 bytes take (5 + 2) / 3 * 4 = 8.
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>((n + 2) / 3 * 4));
  wchar_t* out = text;
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // Three bytes make 24 bits, read as four 6-bit indexes into the alphabet, highest first.
    const uint32_t w = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    *out++ = kAlphabet[w >> 18];
    *out++ = kAlphabet[(w >> 12) & 63];
    *out++ = kAlphabet[(w >> 6) & 63];
    *out++ = kAlphabet[w & 63];
  }
  // A tail of one or two bytes is zero-filled and padded: the single byte 0x4D gives w = 0x4D0000
  // and the text TQ==; two bytes give three digits and one '='.
  if (i < n) {
    const uint32_t w = (in[i] << 16) | (i + 1 < n ? in[i + 1] << 8 : 0);
    *out++ = kAlphabet[w >> 18];
    *out++ = kAlphabet[(w >> 12) & 63];
    *out++ = i + 1 < n ? kAlphabet[(w >> 6) & 63] : L'=';
    *out++ = L'=';
  }
  return text;
}

// The plain decoder: a table of digit values (255 for anything else), four
// characters to three bytes, into a new byte array; no blanks, checks each
// character.
SAFEARRAY* PlainDecode(const wchar_t* text, size_t n) {
  static BYTE values[256];
  // The table is filled on first use; 'B' maps to 1, so a zero there means not filled yet, which
  // 'A', mapping to 0, could not show.
  if (!values['B']) {
    memset(values, 255, sizeof values);
    for (int v = 0; v < 64; ++v) values[static_cast<BYTE>(kAlphabet[v])] = static_cast<BYTE>(v);
  }
  size_t pads = 0;
  while (pads < 2 && n > pads && text[n - 1 - pads] == L'=') ++pads;
  const size_t digits = n - pads;
  // Three bytes per full group of four digits, and one byte fewer than any leftover digits: 6
  // digits give 3 + 1 = 4 bytes, and a lone leftover digit gives none.
  const size_t size = digits / 4 * 3 + (digits % 4 ? digits % 4 - 1 : 0);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
  BYTE* out = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&out));
  uint32_t group = 0;
  int have = 0;
  for (size_t i = 0; i < digits; ++i) {
    const wchar_t c = text[i];
    // Units above 255 would index past the table, so they count as invalid.
    const BYTE v = c < 256 ? values[c] : 255;
    // Decoding stops at the first character outside the alphabet.
    if (v == 255) break;
    group = (group << 6) | v;
    if (++have == 4) {
      *out++ = static_cast<BYTE>(group >> 16);
      *out++ = static_cast<BYTE>(group >> 8);
      *out++ = static_cast<BYTE>(group);
      have = 0;
      group = 0;
    }
  }
  // Two leftover digits hold 12 bits, shifted right by 4 to their byte; three hold 18 bits,
  // shifted by 10 for the first byte and by 2 for the second.
  if (have >= 2) *out++ = static_cast<BYTE>(group >> (6 * have - 8));
  if (have == 3) *out++ = static_cast<BYTE>(group >> 2);
  SafeArrayUnaccessData(array);
  return array;
}

void Base64() {
  // Three quarters of kSize encodes to exactly kSize characters, with no padding.
  const std::vector<BYTE> data = SomeBytes(kSize / 4 * 3);  // 48 MB: 64 MB of text
  ComPtr<IByteArray2> bytes = ByteArrayHolding(data);
  // Target 0.9: baseline time over product time must be at least 0.9, so the product may take up
  // to about 11% longer.
  bench::Row encode{"ByteArray.Base64String get, 48 MB into 64 M characters",
                    "a plain table-driven encoder into a new string", 0.9};
  bench::Compare(
      encode,
      [&] {
        UniqueBstr text;
        bytes->get_Base64String(text.put());
        bench::Consume(text.get());
      },
      [&] {
        UniqueBstr text(PlainEncode(data.data(), data.size()));
        bench::Consume(text.get());
      });
  {
    // The outputs are compared after timing, so the comparison costs no timed run.
    UniqueBstr product, plain(PlainEncode(data.data(), data.size()));
    bytes->get_Base64String(product.put());
    encode.Check(product.length() == plain.length() &&
                     std::memcmp(product.get(), plain.get(), plain.length() * sizeof(wchar_t)) == 0,
                 "the two encoders wrote different text");
  }
  bench::AddRow(encode);

  // The decoder's input is the product's own encoding of the data, made once; target starts empty
  // and receives each timed put.
  UniqueBstr text;
  bytes->get_Base64String(text.put());
  ComPtr<IByteArray2> target = ByteArrayHolding({});
  bench::Row decode{"ByteArray.Base64String put, 64 M characters into 48 MB",
                    "a plain table-driven decoder into a new byte array", 0.9};
  bench::Compare(
      decode, [&] { target->put_Base64String(text.get()); },
      [&] {
        const corvane::UniqueSafeArray array(PlainDecode(text.get(), text.length()));
        bench::Consume(array.get());
      });
  VARIANT whole;
  VariantInit(&whole);
  corvane::UniqueVariant decoded;
  // Read back once after every timed run, so the check compares what the last put left.
  target->get_ByteArray(whole, decoded.get());
  decode.Check(bench::BytesOf(*decoded.get()) == std::string(data.begin(), data.end()),
               "the decoded bytes differ from the data");
  bench::AddRow(decode);
}

// The system's hash (or HMAC with a key) of the data, called directly.
std::string SystemDigest(const wchar_t* algorithm, const std::vector<BYTE>& data, const char* key) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  // The HMAC flag is set only with a key, whose length strlen counts, so the key ends at its first
  // zero byte.
  BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0);
  BCRYPT_HASH_HANDLE hash = nullptr;
  BCryptCreateHash(provider, &hash, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(key)),
                   key ? static_cast<ULONG>(strlen(key)) : 0, 0);
  BCryptHashData(hash, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(data.size()), 0);
  // 64 bytes hold the longest output asked for here, SHA-512's.
  BYTE out[64];
  DWORD length = 0, got = 0;
  // The algorithm's output length sizes the finish and the returned string, e.g. 32 bytes for
  // SHA-256.
  BCryptGetProperty(hash, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length,
                    &got, 0);
  BCryptFinishHash(hash, out, length, 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(provider, 0);
  bench::Consume(out);
  return std::string(reinterpret_cast<const char*>(out), length);
}

// A checksum as the product gives it: four bytes, most significant first.
std::string BigEndian(uint32_t value) {
  // Most significant byte first: 0x12345678 gives the bytes 12 34 56 78.
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  return std::string(bytes, 4);
}

void Digests() {
  const std::vector<BYTE> data = SomeBytes(kSize);
  ComPtr<IByteArray2> bytes = ByteArrayHolding(data);
  // Rows without a system algorithm are checksums, told apart by the first letter of their name.
  const struct {
    const wchar_t* name;
    const wchar_t* system;  // nullptr: a checksum
    const char* key;        // HMAC with this key
  } rows[] = {
      {L"MD5", BCRYPT_MD5_ALGORITHM, nullptr},
      {L"SHA-1", BCRYPT_SHA1_ALGORITHM, nullptr},
      {L"SHA-256", BCRYPT_SHA256_ALGORITHM, nullptr},
      {L"SHA-384", BCRYPT_SHA384_ALGORITHM, nullptr},
      {L"SHA-512", BCRYPT_SHA512_ALGORITHM, nullptr},
      {L"SHA-256", BCRYPT_SHA256_ALGORITHM, "key"},
      {L"CRC-32", nullptr, nullptr},
      {L"Adler-32", nullptr, nullptr},
  };
  for (const auto& r : rows) {
    char measure[96];
    snprintf(measure, sizeof measure, "ByteArray.%s(\"%ls\"), 64 MB", r.key ? "HMAC" : "Digest",
             r.name);
    // The two checksums against the fastest routines at hand (libdeflate's);
    // the digests call the very function the object calls, so those rows
    // measure its own overhead.
    const bool crc = !r.system && r.name[0] == L'C';
    // The bound leaves room for the terminator after what measure already holds.
    if (r.system) strncat(measure, ": the object's overhead", sizeof measure - strlen(measure) - 1);
    bench::Row row{measure,
                   r.system ? (r.key ? "overhead: the system's HMAC (bcrypt) called directly, "
                                       "the function the object calls"
                                     : "overhead: the system's hash (bcrypt) called directly, "
                                       "the function the object calls")
                   : crc    ? "libdeflate_crc32 called directly on the same bytes"
                            : "libdeflate_adler32 called directly on the same bytes (faster than "
                              "zlib's adler32)",
                   r.system || crc ? 0.9 : 0.95};
    // The arguments are built once per row, outside the timed lambdas.
    corvane::UniqueVariant algorithm, key;
    V_VT(algorithm.get()) = VT_BSTR;
    V_BSTR(algorithm.get()) = SysAllocString(r.name);
    if (r.key) {
      V_VT(key.get()) = VT_BSTR;
      V_BSTR(key.get()) = SysAllocString(L"key");
    }
    std::string productBytes, baselineBytes;
    auto product = [&] {
      ComPtr<IByteArray2> result;
      if (r.key) {
        bytes->HMAC(*algorithm.get(), *key.get(), result.put());
      } else {
        bytes->Digest(*algorithm.get(), result.put());
      }
      VARIANT whole;
      VariantInit(&whole);
      corvane::UniqueVariant value;
      // A null result skips the read; the check below also fails when productBytes is empty.
      if (result) result->get_ByteArray(whole, value.get());
      productBytes = bench::BytesOf(*value.get());
    };
    auto baseline = [&] {
      if (r.system) {
        baselineBytes = SystemDigest(r.system, data, r.key);
      } else if (crc) {
        // Started from 0 for CRC-32 and from 1 for Adler-32, each algorithm's initial value, over
        // all kSize bytes.
        baselineBytes = BigEndian(libdeflate_crc32(0, data.data(), kSize));
      } else {
        baselineBytes = BigEndian(libdeflate_adler32(1, data.data(), kSize));
      }
    };
    bench::Compare(row, product, baseline);
    row.Check(!productBytes.empty() && productBytes == baselineBytes,
              "the product's digest differs from the direct call's");
    bench::AddRow(row);
  }
}

// Both calls return true, so && runs both at static initialisation.
const bool registered = bench::Register("base64", Base64) && bench::Register("digest", Digests);

}  // namespace

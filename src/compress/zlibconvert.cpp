#include "compress/zlibconvert.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bytes/bytearray.h"
#include "compress/portable/zlibsizes.h"
#include "frame/raii.h"
#include "frame/values.h"

namespace corvane::zlibconvert {

using formats::StartsGZipMember;

long Outcome::ZLibCode() const {
  switch (failure) {
    case Failure::kNone:
      return Z_OK;
    case Failure::kNotTheFormat:
    case Failure::kCorrupt:
    case Failure::kCheckValue:
    case Failure::kTrailingBytes:
      return Z_DATA_ERROR;
    case Failure::kCutShort:
    case Failure::kTooLarge:
      return Z_BUF_ERROR;
    case Failure::kNeedsDictionary:
      return Z_NEED_DICT;
    case Failure::kBadLevel:
      return Z_STREAM_ERROR;
    case Failure::kZLibMemory:
    case Failure::kNoOutput:
      return Z_MEM_ERROR;
    case Failure::kSystem:
      return static_cast<long>(system);
  }
  return Z_DATA_ERROR;
}

namespace {

// A failed system call: the calling thread's last error, or
// ERROR_NOT_ENOUGH_MEMORY when the system left none.
Outcome LastError() {
  const DWORD code = GetLastError();
  return Outcome::System(code ? code : ERROR_NOT_ENOUGH_MEMORY);
}

constexpr Outcome kOk{};
constexpr Outcome Failed(Failure failure) { return Outcome{failure, 0}; }

// A buffer from the local heap that lives for one call. Large blocks come
// straight from the system, so pages that are never written cost nothing.
class WorkBuffer {
 public:
  WorkBuffer() = default;
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  ~WorkBuffer() {
    if (p_) LocalFree(p_);
  }

  BYTE* data() const { return p_; }

  Outcome Allocate(uint64_t size) {
    SetLastError(0);
    p_ = static_cast<BYTE*>(
        LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(std::max<uint64_t>(size, 1))));
    return p_ ? kOk : LastError();
  }

 private:
  BYTE* p_ = nullptr;
};

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// libdeflate at zlib's levels: -1 is zlib's default, 6.
Outcome Deflate(const BYTE* data, ULONG n, Format format, LONG level, WorkBuffer& buffer,
                uint64_t* produced) {
  if (level < -1 || level > 9) return Failed(Failure::kBadLevel);
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(level < 0 ? 6 : static_cast<int>(level)));
  if (!compressor) return Failed(Failure::kZLibMemory);
  libdeflate_compressor* c = compressor.get();
  size_t bound = 0;
  switch (format) {
    case Format::kGZip:
      bound = libdeflate_gzip_compress_bound(c, n);
      break;
    case Format::kDeflate:
      bound = libdeflate_deflate_compress_bound(c, n);
      break;
    default:
      bound = libdeflate_zlib_compress_bound(c, n);
      break;
  }
  // A result must fit a signed 32-bit length; libdeflate reports 0 when the
  // data does not fit the space it is given.
  const size_t size = static_cast<size_t>(std::min<uint64_t>(bound, zlibsizes::kMaxResult));
  if (const Outcome o = buffer.Allocate(size); !o.ok()) return o;
  size_t written = 0;
  switch (format) {
    case Format::kGZip:
      written = libdeflate_gzip_compress(c, data, n, buffer.data(), size);
      break;
    case Format::kDeflate:
      written = libdeflate_deflate_compress(c, data, n, buffer.data(), size);
      break;
    default:
      written = libdeflate_zlib_compress(c, data, n, buffer.data(), size);
      break;
  }
  if (written == 0) return Failed(Failure::kTooLarge);
  *produced = written;
  return kOk;
}

// What a data error of zlib's inflate means, by zlib's message.
Failure DataFailure(const char* message) {
  if (!message) return Failure::kCorrupt;
  for (const char* check :
       {"incorrect data check", "incorrect length check", "header crc mismatch"}) {
    if (std::strcmp(message, check) == 0) return Failure::kCheckValue;
  }
  for (const char* header : {"incorrect header check", "unknown compression method",
                             "invalid window size", "unknown header flags set"}) {
    if (std::strcmp(message, header) == 0) return Failure::kNotTheFormat;
  }
  return Failure::kCorrupt;
}

class Inflater {
 public:
  Inflater() { std::memset(&stream_, 0, sizeof stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  int Init(int windowBits) {
    const int ret = inflateInit2(&stream_, windowBits);
    ready_ = ret == Z_OK;
    return ret;
  }
  z_stream* get() { return &stream_; }

 private:
  z_stream stream_;
  bool ready_ = false;
};

// The checking pass: zlib's streaming inflate over the whole input, its
// output written into a small window and dropped. Gives the size of the
// result, at most the last size of the growth rule for n input bytes, or the
// failure. Several gzip members one after the other count as one stream.
Outcome Measure(const BYTE* data, ULONG n, Format format, bool strict, uint64_t ceiling,
                uint64_t* size) {
  constexpr uInt kWindow = 256 * 1024;
  const uint64_t limit = zlibsizes::LargestInflateSize(n, ceiling);
  format = formats::Resolve(format, data, n);
  const int windowBits = format == Format::kGZip      ? 16 + MAX_WBITS
                         : format == Format::kDeflate ? -MAX_WBITS
                                                      : MAX_WBITS;
  WorkBuffer window;
  if (const Outcome o = window.Allocate(kWindow); !o.ok()) return o;
  Inflater inflater;
  const int init = inflater.Init(windowBits);
  if (init == Z_MEM_ERROR) return Failed(Failure::kZLibMemory);
  if (init != Z_OK) return Failed(Failure::kCorrupt);
  z_stream* s = inflater.get();
  s->next_in = const_cast<Bytef*>(data);
  s->avail_in = n;
  uint64_t total = 0;
  for (;;) {
    const uInt room = static_cast<uInt>(std::min<uint64_t>(kWindow, limit - total));
    s->next_out = window.data();
    s->avail_out = room;
    const int ret = inflate(s, Z_NO_FLUSH);
    total += room - s->avail_out;
    switch (ret) {
      case Z_OK:
        continue;
      case Z_STREAM_END:
        if (s->avail_in == 0) break;
        if (format == Format::kGZip && StartsGZipMember(s->next_in, s->avail_in)) {
          inflateReset(s);
          continue;
        }
        if (strict) return Failed(Failure::kTrailingBytes);
        break;
      case Z_BUF_ERROR:  // no progress: the input ended, or the limit was reached
        return Failed(s->avail_in == 0 ? Failure::kCutShort : Failure::kTooLarge);
      case Z_NEED_DICT:
        return Failed(Failure::kNeedsDictionary);
      case Z_MEM_ERROR:
        return Failed(Failure::kZLibMemory);
      case Z_DATA_ERROR:
        return Failed(DataFailure(s->msg));
      default:
        return Failed(Failure::kCorrupt);
    }
    *size = total;
    return kOk;
  }
}

// The writing pass: libdeflate decodes data that Measure accepted into out,
// which holds exactly the measured size.
Outcome Produce(const BYTE* data, ULONG n, Format format, BYTE* out, uint64_t size) {
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return Failed(Failure::kZLibMemory);
  format = formats::Resolve(format, data, n);
  BYTE none = 0;
  if (size == 0) out = &none;
  size_t in = 0, made = 0;
  do {
    size_t used = 0, written = 0;
    libdeflate_result r = LIBDEFLATE_BAD_DATA;
    const size_t room = static_cast<size_t>(size - made);
    switch (format) {
      case Format::kGZip:
        r = libdeflate_gzip_decompress_ex(decompressor.get(), data + in, n - in, out + made, room,
                                          &used, &written);
        break;
      case Format::kDeflate:
        r = libdeflate_deflate_decompress_ex(decompressor.get(), data + in, n - in, out + made,
                                             room, &used, &written);
        break;
      default:
        r = libdeflate_zlib_decompress_ex(decompressor.get(), data + in, n - in, out + made, room,
                                          &used, &written);
        break;
    }
    // The two decoders disagree: the data is not sound.
    if (r != LIBDEFLATE_SUCCESS) return Failed(Failure::kCorrupt);
    in += used;
    made += written;
  } while (format == Format::kGZip && StartsGZipMember(data + in, n - in));
  return made == size ? kOk : Failed(Failure::kCorrupt);
}

// Decoded with the ANSI code page: never more characters than bytes.
Outcome MakeAnsiString(const BYTE* bytes, LONG count, VARIANT* result) {
  UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(count)));
  if (!text.get()) return Failed(Failure::kNoOutput);
  int chars = 0;
  if (count > 0) {
    chars = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), count, text.get(),
                                count);
    if (chars == 0) return LastError();
    if (chars < count && !SysReAllocStringLen(text.address(), text.get(), static_cast<UINT>(chars)))
      return Failed(Failure::kNoOutput);
  }
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = text.release();
  return kOk;
}

// The result value of the output type, holding `size` bytes that fill
// (Outcome fill(BYTE* storage)) writes straight into the value's own
// storage: a byte array's data, a ByteArray object's array, a string's
// bytes. Only the ANSI string form decodes from a working buffer.
template <class Fill>
Outcome MakeOutput(LONG outputType, uint64_t size, const Fill& fill, VARIANT* result) {
  const ULONG count = static_cast<ULONG>(size);  // at most 2^31 - 1
  switch (outputType) {
    case 0:
    case 1: {
      UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, count));
      if (!array) return Failed(Failure::kNoOutput);
      {
        SafeArrayData bytes(array.get());
        if (FAILED(bytes.status())) return Failed(Failure::kNoOutput);
        if (const Outcome o = fill(bytes.data()); !o.ok()) return o;
      }
      if (outputType == 0) {
        V_VT(result) = VT_ARRAY | VT_UI1;
        V_ARRAY(result) = array.release();
        return kOk;
      }
      IByteArrayInternal* object = nullptr;
      if (FAILED(CreateByteArrayObject(&object))) return Failed(Failure::kNoOutput);
      ComPtr<IByteArrayInternal> holder = ComPtr<IByteArrayInternal>::Attach(object);
      if (FAILED(object->AdoptContents(array.get()))) return Failed(Failure::kNoOutput);
      array.release();
      IDispatch* dispatch = nullptr;
      if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return Failed(Failure::kNoOutput);
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = dispatch;
      return kOk;
    }
    case 2: {
      WorkBuffer bytes;
      if (const Outcome o = bytes.Allocate(size); !o.ok()) return o;
      if (const Outcome o = fill(bytes.data()); !o.ok()) return o;
      return MakeAnsiString(bytes.data(), static_cast<LONG>(count), result);
    }
    case 3: {
      UniqueBstr s(SysAllocStringByteLen(nullptr, static_cast<UINT>(count)));
      if (!s.get()) return Failed(Failure::kNoOutput);
      if (const Outcome o = fill(reinterpret_cast<BYTE*>(s.get())); !o.ok()) return o;
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = s.release();
      return kOk;
    }
    default:
      return kOk;
  }
}

// A single gzip member states its length at its end: the result goes into
// storage of that size in one pass of libdeflate, which checks the CRC-32
// and the length. Only for a member without a header check value (which
// libdeflate does not check), within the growth limit, filling the whole
// input. Anything else (several members, trailing bytes, damage) comes back
// as kNotTheFormat, and the two-pass way decides, also on the failure.
Outcome ConvertGZipMember(const BYTE* data, ULONG n, const Request& request, uint64_t ceiling,
                          VARIANT* result) {
  constexpr BYTE kHeaderCheckFlag = 0x02;
  const Outcome other = Failed(Failure::kNotTheFormat);
  if (formats::Resolve(request.format, data, n) != Format::kGZip || n < 18 ||
      (data[3] & kHeaderCheckFlag) || request.outputType < 0 || request.outputType > 3) {
    return other;
  }
  const uint64_t size =
      static_cast<uint64_t>(data[n - 4]) | static_cast<uint64_t>(data[n - 3]) << 8 |
      static_cast<uint64_t>(data[n - 2]) << 16 | static_cast<uint64_t>(data[n - 1]) << 24;
  if (size > zlibsizes::LargestInflateSize(n, ceiling)) return other;
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return other;
  UniqueVariant value;
  const Outcome o = MakeOutput(
      request.outputType, size,
      [&](BYTE* out) {
        BYTE none = 0;
        size_t used = 0, written = 0;
        const libdeflate_result r =
            libdeflate_gzip_decompress_ex(decompressor.get(), data, n, size ? out : &none,
                                          static_cast<size_t>(size), &used, &written);
        return r == LIBDEFLATE_SUCCESS && used == n && written == size ? kOk : other;
      },
      value.get());
  if (!o.ok()) return other;
  value.release(result);
  return kOk;
}

Outcome Convert(const BYTE* data, ULONG n, const Request& request, uint64_t ceiling,
                VARIANT* result) {
  if (request.compress) {
    // The compressed size is known only at the end: compressed into a working
    // buffer, then copied once into storage of that size.
    WorkBuffer buffer;
    uint64_t produced = 0;
    if (const Outcome o = Deflate(data, n, request.format, request.level, buffer, &produced);
        !o.ok())
      return o;
    return MakeOutput(
        request.outputType, produced,
        [&](BYTE* out) {
          std::memcpy(out, buffer.data(), static_cast<size_t>(produced));
          return kOk;
        },
        result);
  }
  if (const Outcome o = ConvertGZipMember(data, n, request, ceiling, result);
      o.failure != Failure::kNotTheFormat)
    return o;
  uint64_t size = 0;
  if (const Outcome o = Measure(data, n, request.format, request.strict, ceiling, &size); !o.ok())
    return o;
  return MakeOutput(
      request.outputType, size,
      [&](BYTE* out) { return Produce(data, n, request.format, out, size); }, result);
}

}  // namespace

Outcome ConvertBuffer(const BYTE* data, ULONG n, const Request& request, VARIANT* result) {
  static const BYTE kNoBytes[1] = {0};
  if (!data || n == 0) {
    data = kNoBytes;
    n = 0;
  }
  return Convert(data, n, request, zlibsizes::kMaxResult, result);
}

Outcome MeasureWithCeiling(const BYTE* data, ULONG n, Format format, uint64_t ceiling,
                           uint64_t* size) {
  return Measure(data, n, format, false, ceiling, size);
}

Outcome ConvertString(BSTR text, const Request& request, VARIANT* result) {
  const int n = static_cast<int>(SysStringLen(text));
  if (n == 0) return ConvertBuffer(nullptr, 0, request, result);
  // Never by best fit: a character the ANSI code page lacks becomes "%"
  // (the platform refuses a replacement of the caller's in UTF-8).
  const char* replacement = GetACP() == CP_UTF8 ? nullptr : "%";
  DWORD error = 0;
  const int needed =
      TextToCodePage(CP_ACP, text, n, Unrepresentable::kReplace, nullptr, 0, &error, replacement);
  if (needed <= 0) return Outcome::System(error ? error : ERROR_INVALID_PARAMETER);
  WorkBuffer bytes;
  if (const Outcome o = bytes.Allocate(static_cast<uint64_t>(needed)); !o.ok()) return o;
  const int produced =
      TextToCodePage(CP_ACP, text, n, Unrepresentable::kReplace,
                     reinterpret_cast<char*>(bytes.data()), needed, &error, replacement);
  if (produced <= 0) return Outcome::System(error ? error : ERROR_INVALID_PARAMETER);
  return ConvertBuffer(bytes.data(), static_cast<ULONG>(produced), request, result);
}

}  // namespace corvane::zlibconvert

#include "compress/zlibconvert.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "bytes/bytearray.h"
#include "compress/portable/inflatedsize.h"
#include "compress/portable/zlibsizes.h"
#include "compress/portable/zstream.h"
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
using WorkBuffer = UniqueLocal<BYTE>;

Outcome Allocate(WorkBuffer& buffer, uint64_t size) {
  SetLastError(0);
  buffer.reset(
      static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(std::max<uint64_t>(size, 1)))));
  return buffer.get() ? kOk : LastError();
}

void FreeCompressor(libdeflate_compressor* c) { libdeflate_free_compressor(c); }
void FreeDecompressor(libdeflate_decompressor* d) { libdeflate_free_decompressor(d); }
using Compressor = UniqueResource<libdeflate_compressor*, FreeCompressor>;
using Decompressor = UniqueResource<libdeflate_decompressor*, FreeDecompressor>;

// ---- Compression ----

// Inputs shorter than this are compressed by zlib alone: there zlib's
// stream is smaller (libdeflate stores up to a few dozen bytes) and faster
// (libdeflate's compressor takes longer to set up than zlib's whole run).
constexpr ULONG kZLibAloneBelow = 1024;
// Up to this size both run and the smaller stream wins; above it libdeflate
// at the level below is smaller than zlib on every corpus measured.
constexpr ULONG kBothUpTo = 4096;

// The libdeflate level that gives at most zlib's size at zlib's level
// (measured on 64 MB of text and of binaries); -1 is zlib's default, 6.
int LibdeflateLevel(LONG level) {
  static const int kLevels[] = {0, 1, 2, 3, 4, 6, 7, 8, 8, 9};
  return kLevels[level < 0 ? 6 : level];
}

// The most a compressor may write for n bytes in the format, at most the
// largest result.
size_t CompressedBound(ULONG n) {
  // zlib's bound for its own format, plus what a gzip header and trailer
  // add; libdeflate's bound for any of its compressors.
  const uint64_t bound =
      std::max<uint64_t>(compressBound(n) + 18, libdeflate_gzip_compress_bound(nullptr, n));
  return static_cast<size_t>(std::min<uint64_t>(bound, zlibsizes::kMaxResult));
}

// zlib's deflate into out[0..room): the bytes written, 0 when they do not fit.
size_t ZLibDeflate(const BYTE* data, ULONG n, Format format, LONG level, BYTE* out, size_t room,
                   Outcome* failure) {
  Deflater deflater;
  z_stream* z = deflater.get();
  const int init = deflater.Started(
      deflateInit2(z, level, Z_DEFLATED, formats::WindowBits(format), 8, Z_DEFAULT_STRATEGY));
  if (init != Z_OK) {
    *failure = Failed(init == Z_MEM_ERROR ? Failure::kZLibMemory : Failure::kBadLevel);
    return 0;
  }
  z->next_in = const_cast<Bytef*>(data);
  z->avail_in = n;
  z->next_out = out;
  z->avail_out = static_cast<uInt>(room);
  const int ret = deflate(z, Z_FINISH);
  return ret == Z_STREAM_END ? z->total_out : 0;
}

size_t LibdeflateCompress(libdeflate_compressor* c, const BYTE* data, ULONG n, Format format,
                          BYTE* out, size_t room) {
  switch (format) {
    case Format::kGZip:
      return libdeflate_gzip_compress(c, data, n, out, room);
    case Format::kDeflate:
      return libdeflate_deflate_compress(c, data, n, out, room);
    default:
      return libdeflate_zlib_compress(c, data, n, out, room);
  }
}

// Compresses data into out[0..room) (room from CompressedBound), the size in
// *made: zlib for short inputs, libdeflate above, both between.
Outcome Deflate(const BYTE* data, ULONG n, Format format, LONG level, BYTE* out, size_t room,
                size_t* made) {
  if (level < -1 || level > 9) return Failed(Failure::kBadLevel);
  Outcome failure = Failed(Failure::kTooLarge);
  size_t best = 0;
  if (n <= kBothUpTo) {
    best = ZLibDeflate(data, n, format, level, out, room, &failure);
    if (best == 0) return failure;
    if (n < kZLibAloneBelow) {
      *made = best;
      return kOk;
    }
  }
  Compressor compressor;
  *compressor.put() = libdeflate_alloc_compressor(LibdeflateLevel(level));
  if (!compressor.get()) return Failed(Failure::kZLibMemory);
  if (best == 0) {
    *made = LibdeflateCompress(compressor.get(), data, n, format, out, room);
    return *made ? kOk : failure;
  }
  // A short input: libdeflate's stream replaces zlib's only when smaller.
  BYTE other[kBothUpTo + 128];
  const size_t size = LibdeflateCompress(compressor.get(), data, n, format, other,
                                         std::min(sizeof other, best - 1));
  if (size != 0) {
    std::memcpy(out, other, size);
    best = size;
  }
  *made = best;
  return kOk;
}

// ---- Decompression ----

// zlib's streaming inflate over the whole input, its output written into a
// small window and dropped: the size of the result, at most the largest
// size of the growth rule for n input bytes, or the failure with zlib's
// classification. Several gzip members one after the other count as one
// stream.
Outcome Measure(const BYTE* data, ULONG n, Format format, bool strict, uint64_t ceiling,
                uint64_t* size) {
  constexpr uInt kWindow = 256 * 1024;
  const uint64_t limit = zlibsizes::LargestInflateSize(n, ceiling);
  format = formats::Resolve(format, data, n);
  WorkBuffer window;
  if (const Outcome o = Allocate(window, kWindow); !o.ok()) return o;
  Inflater inflater;
  const int init = inflater.Started(inflateInit2(inflater.get(), formats::WindowBits(format)));
  if (init == Z_MEM_ERROR) return Failed(Failure::kZLibMemory);
  if (init != Z_OK) return Failed(Failure::kCorrupt);
  z_stream* s = inflater.get();
  s->next_in = const_cast<Bytef*>(data);
  s->avail_in = n;
  uint64_t total = 0;
  for (;;) {
    const uInt room = static_cast<uInt>(std::min<uint64_t>(kWindow, limit - total));
    s->next_out = window.get();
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

// Whether a gzip member's header check value (FHCRC), when it has one,
// matches its header: libdeflate skips that value unread.
bool HeaderCheckHolds(const BYTE* member, size_t n) {
  constexpr BYTE kHeaderCheck = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10;
  if (n < 10 || !(member[3] & kHeaderCheck)) return true;
  size_t at = 10;
  if (member[3] & kExtra) {
    if (at + 2 > n) return false;
    at += 2 + (member[at] | member[at + 1] << 8);
  }
  for (BYTE field : {kName, kComment}) {
    if (!(member[3] & field)) continue;
    const void* end = at < n ? std::memchr(member + at, 0, n - at) : nullptr;
    if (!end) return false;
    at = static_cast<size_t>(static_cast<const BYTE*>(end) - member) + 1;
  }
  if (at + 2 > n) return false;
  const uint32_t crc = libdeflate_crc32(0, member, at);
  return (crc & 0xFFFF) == static_cast<uint32_t>(member[at] | member[at + 1] << 8);
}

// How one libdeflate pass over the input ended.
enum class Pass {
  kNoStorage,  // storage of that size could not be taken: none ran
  kDone,       // the whole result is in the storage
  kNoRoom,     // the result is larger than the storage
  kFailed,     // the data is not sound: zlib's inflate tells why
};

// libdeflate decodes the input into out[0..room); the size in *made.
// Several gzip members one after the other count as one stream; with strict
// reading, bytes after the stream are a failure.
Pass Decode(libdeflate_decompressor* d, const BYTE* data, ULONG n, Format format, bool strict,
            BYTE* out, size_t room, size_t* made) {
  size_t in = 0;
  *made = 0;
  do {
    size_t used = 0, written = 0;
    libdeflate_result r = LIBDEFLATE_BAD_DATA;
    switch (format) {
      case Format::kGZip:
        r = libdeflate_gzip_decompress_ex(d, data + in, n - in, out + *made, room - *made, &used,
                                          &written);
        break;
      case Format::kDeflate:
        r = libdeflate_deflate_decompress_ex(d, data + in, n - in, out + *made, room - *made, &used,
                                             &written);
        break;
      default:
        r = libdeflate_zlib_decompress_ex(d, data + in, n - in, out + *made, room - *made, &used,
                                          &written);
        break;
    }
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) return Pass::kNoRoom;
    if (r != LIBDEFLATE_SUCCESS) return Pass::kFailed;
    if (format == Format::kGZip && !HeaderCheckHolds(data + in, used)) return Pass::kFailed;
    in += used;
    *made += written;
  } while (format == Format::kGZip && in < n && StartsGZipMember(data + in, n - in));
  return strict && in < n ? Pass::kFailed : Pass::kDone;
}

// Decoded with the ANSI code page.
Outcome MakeAnsiString(const BYTE* bytes, LONG count, VARIANT* result) {
  BSTR text = nullptr;
  const DWORD error = TextFromCodePage(CP_ACP, reinterpret_cast<const char*>(bytes), count,
                                       Unrepresentable::kReplace, &text);
  if (error == ERROR_NOT_ENOUGH_MEMORY) return Failed(Failure::kNoOutput);
  if (error) return Outcome::System(error);
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = text;
  return kOk;
}

// A byte array as the value of the output type: itself, or in a new
// ByteArray object.
Outcome ArrayOutput(LONG outputType, UniqueSafeArray array, VARIANT* result) {
  if (outputType == otVariantByteArray) {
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

// The result value of the output type. fill (Outcome fill(BYTE* storage,
// size_t room, size_t* made)) writes at most `room` bytes straight into the
// value's own storage (a byte array's data, which a ByteArray object then
// adopts) and says how many it made; the value is cut to those. The string
// forms are made from a working buffer. An unknown output type runs fill
// and gives Empty.
template <class Fill>
Outcome MakeOutput(LONG outputType, uint64_t room, const Fill& fill, VARIANT* result) {
  const ULONG capacity = static_cast<ULONG>(room);  // at most 2^31 - 1
  size_t made = 0;
  if (outputType == otVariantByteArray || outputType == otByteArray) {
    UniqueSafeArray array(UnclearedByteArray(capacity));
    if (!array) return Failed(Failure::kNoOutput);
    {
      SafeArrayData bytes(array.get());
      if (FAILED(bytes.status())) return Failed(Failure::kNoOutput);
      BYTE none = 0;
      if (const Outcome o = fill(capacity ? bytes.data() : &none, capacity, &made); !o.ok())
        return o;
    }
    if (made < capacity) {
      SAFEARRAYBOUND bound = {static_cast<ULONG>(made), 0};
      if (FAILED(SafeArrayRedim(array.get(), &bound))) return Failed(Failure::kNoOutput);
    }
    return ArrayOutput(outputType, std::move(array), result);
  }
  WorkBuffer bytes;
  if (const Outcome o = Allocate(bytes, room); !o.ok()) return o;
  if (const Outcome o = fill(bytes.get(), capacity, &made); !o.ok()) return o;
  const UINT count = static_cast<UINT>(made);
  if (outputType == otString) return MakeAnsiString(bytes.get(), static_cast<LONG>(count), result);
  if (outputType != otMultiByteString) return kOk;
  UniqueBstr s(SysAllocStringByteLen(reinterpret_cast<const char*>(bytes.get()), count));
  if (!s.get()) return Failed(Failure::kNoOutput);
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = s.release();
  return kOk;
}

Outcome Compress(const BYTE* data, ULONG n, const Request& request, VARIANT* result) {
  // The compressed size is known only at the end: written into result
  // storage of the most it can be, then cut to size.
  return MakeOutput(
      request.outputType, CompressedBound(n),
      [&](BYTE* out, size_t room, size_t* made) {
        return Deflate(data, n, request.format, request.level, out, room, made);
      },
      result);
}

// One libdeflate pass into result storage of `room` bytes; *pass says how it
// ended (kDone with the value in result).
Outcome DecodeIntoOutput(libdeflate_decompressor* d, const BYTE* data, ULONG n, Format format,
                         const Request& request, uint64_t room, Pass* pass, VARIANT* result) {
  UniqueVariant value;
  *pass = Pass::kNoStorage;
  const Outcome o = MakeOutput(
      request.outputType, room,
      [&](BYTE* out, size_t capacity, size_t* made) {
        *pass = Decode(d, data, n, format, request.strict, out, capacity, made);
        return *pass == Pass::kDone ? kOk : Failed(Failure::kCorrupt);
      },
      value.get());
  if (o.ok()) value.release(result);
  return o;
}

// Inputs from this size on have their start decoded first, to size the
// result's storage by it; shorter ones get the first storage size, at most
// 12 times this.
constexpr ULONG kLookAtStartFrom = 64 * 1024;
// The start: up to this much output, from at most a 64th of the input.
constexpr uInt kStartOutput = 128 * 1024;

// What the start of the stream gives: zlib's inflate into a small buffer,
// dropped. A start that fails, or an input too short to look at, says
// nothing (0 from 0); the decoding then names any failure.
struct Start {
  uint64_t produced = 0;
  uint64_t consumed = 0;
};
Start LookAtStart(const BYTE* data, ULONG n, Format format) {
  if (n < kLookAtStartFrom) return {};
  WorkBuffer start;
  if (!Allocate(start, kStartOutput).ok()) return {};
  Inflater inflater;
  if (inflater.Started(inflateInit2(inflater.get(), WindowBits(format))) != Z_OK) return {};
  z_stream* s = inflater.get();
  s->next_in = const_cast<Bytef*>(data);
  s->avail_in = std::max<uInt>(n / 64, 4096);
  s->next_out = start.get();
  s->avail_out = kStartOutput;
  const int ret = inflate(s, Z_NO_FLUSH);
  if (ret != Z_OK && ret != Z_STREAM_END) return {};
  return {s->total_out, s->total_in};
}

// The size read from the stream's symbols (no output made): a result
// larger than the limit fails here, in time that follows the input; a
// result of known size is decoded into storage of that size. *decided is
// false when the symbols leave the answer to a decoder (damaged data,
// preset dictionaries): nothing was done then.
Outcome DecodeSized(libdeflate_decompressor* d, const BYTE* data, ULONG n, Format format,
                    const Request& request, uint64_t limit, bool* decided, VARIANT* result) {
  const inflatedsize::Counted counted =
      inflatedsize::InflatedSize(data, n, format, request.strict, limit);
  *decided = counted.answer != inflatedsize::Answer::kUnsure;
  if (counted.answer == inflatedsize::Answer::kOverLimit) return Failed(Failure::kTooLarge);
  if (counted.answer != inflatedsize::Answer::kSized) return kOk;
  Pass pass = Pass::kNoStorage;
  const Outcome o = DecodeIntoOutput(d, data, n, format, request, counted.size, &pass, result);
  // Damage that only a decoder sees (a check value): it names the failure.
  *decided = pass == Pass::kDone || pass == Pass::kNoStorage;
  return o;
}

// Decompression in one pass of libdeflate, straight into the result's
// storage: of the size that the start of the stream promises, or first of
// the size that a single gzip member states when that is less. A start
// that expands more than data that is not a bomb does (zlibsizes) is sized
// by its symbols first, so that no bomb takes memory or decoding time. A
// result larger than the storage is sized by its symbols too, or where
// they leave it open measured by zlib's inflate, which keeps no output, and
// decoded once more into storage of its size: no field of the data and no
// bomb makes this take memory before the data has shown that it decodes to
// that much. Every failure is classified by zlib's inflate, which names it
// as zlib does.
Outcome Decompress(const BYTE* data, ULONG n, const Request& request, uint64_t ceiling,
                   VARIANT* result) {
  const Format format = formats::Resolve(request.format, data, n);
  const uint64_t limit = zlibsizes::LargestInflateSize(n, ceiling);
  Decompressor decompressor;
  *decompressor.put() = libdeflate_alloc_decompressor();
  if (!decompressor.get()) return Failed(Failure::kZLibMemory);
  const Start start = LookAtStart(data, n, format);
  bool decided = false;
  if (zlibsizes::ExpandsBeyondTrust(start.produced, start.consumed)) {
    const Outcome o =
        DecodeSized(decompressor.get(), data, n, format, request, limit, &decided, result);
    if (decided) return o;
  }
  const uint64_t first = zlibsizes::StorageForStart(n, start.produced, start.consumed, ceiling);
  uint64_t stated = UINT64_MAX;
  if (format == Format::kGZip && n >= 18) {
    stated = static_cast<uint64_t>(data[n - 4]) | static_cast<uint64_t>(data[n - 3]) << 8 |
             static_cast<uint64_t>(data[n - 2]) << 16 | static_cast<uint64_t>(data[n - 1]) << 24;
  }
  uint64_t tries[2] = {first, 0};
  int count = 1;
  if (stated < first) tries[0] = stated, tries[1] = first, count = 2;
  // Storage that cannot be taken (address space runs short sooner for a
  // 32-bit process) sends the call on to the measured size.
  Pass pass = Pass::kNoStorage;
  for (int i = 0; i < count; ++i) {
    const Outcome o =
        DecodeIntoOutput(decompressor.get(), data, n, format, request, tries[i], &pass, result);
    if (pass == Pass::kFailed) break;
    if (pass == Pass::kDone) return o;  // success, or no result value
  }
  if (pass == Pass::kNoRoom && first >= limit) return Failed(Failure::kTooLarge);
  if (pass != Pass::kFailed) {
    const Outcome o =
        DecodeSized(decompressor.get(), data, n, format, request, limit, &decided, result);
    if (decided) return o;
  }
  uint64_t size = 0;
  if (const Outcome o = Measure(data, n, request.format, request.strict, ceiling, &size); !o.ok())
    return o;
  // zlib accepts what libdeflate refused: the data is not sound.
  if (pass == Pass::kFailed) return Failed(Failure::kCorrupt);
  const Outcome o =
      DecodeIntoOutput(decompressor.get(), data, n, format, request, size, &pass, result);
  return pass == Pass::kDone || pass == Pass::kNoStorage ? o : Failed(Failure::kCorrupt);
}

Outcome Convert(const BYTE* data, ULONG n, const Request& request, uint64_t ceiling,
                VARIANT* result) {
  if (request.compress) return Compress(data, n, request, result);
  return Decompress(data, n, request, ceiling, result);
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
  if (const Outcome o = Allocate(bytes, static_cast<uint64_t>(needed)); !o.ok()) return o;
  const int produced =
      TextToCodePage(CP_ACP, text, n, Unrepresentable::kReplace,
                     reinterpret_cast<char*>(bytes.get()), needed, &error, replacement);
  if (produced <= 0) return Outcome::System(error ? error : ERROR_INVALID_PARAMETER);
  return ConvertBuffer(bytes.get(), static_cast<ULONG>(produced), request, result);
}

}  // namespace corvane::zlibconvert

#include "compress/zlibconvert.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "bytes/bytearray.h"
#include "compress/portable/zlibsizes.h"
#include "frame/raii.h"

namespace corvane::zlibconvert {

namespace {

// The code for a failed system call: the calling thread's last error, or
// ERROR_NOT_ENOUGH_MEMORY when the system left none.
long LastErrorCode() {
  const DWORD code = GetLastError();
  return static_cast<long>(code ? code : ERROR_NOT_ENOUGH_MEMORY);
}

// The working buffer of one call. A buffer that may grow large is a reserved
// range of address space whose pages are committed as it grows: growth then
// copies nothing, and memory in use is never more than the size reached.
// Where the range can't be reserved (a crowded 32-bit address space), the
// buffer comes from the local heap and growth reallocates.
class WorkBuffer {
 public:
  WorkBuffer() = default;
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  ~WorkBuffer() {
    if (reserved_) {
      VirtualFree(p_, 0, MEM_RELEASE);
    } else if (p_) {
      LocalFree(p_);
    }
  }

  BYTE* data() const { return p_; }

  long Allocate(uint64_t size) {
    SetLastError(0);
    p_ = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size)));
    return p_ ? 0 : LastErrorCode();
  }

  // A buffer of size bytes that can grow up to largest bytes.
  long AllocateGrowable(uint64_t size, uint64_t largest) {
    if (largest >= kReserveFrom) {
      p_ = static_cast<BYTE*>(
          VirtualAlloc(nullptr, static_cast<SIZE_T>(largest), MEM_RESERVE, PAGE_READWRITE));
      if (p_) {
        reserved_ = true;
        return Grow(size);
      }
    }
    return Allocate(size);
  }

  // Keeps the contents; a heap block may move.
  long Grow(uint64_t size) {
    SetLastError(0);
    if (reserved_) {
      return VirtualAlloc(p_, static_cast<SIZE_T>(size), MEM_COMMIT, PAGE_READWRITE)
                 ? 0
                 : LastErrorCode();
    }
    void* q = LocalReAlloc(p_, static_cast<SIZE_T>(size), LMEM_MOVEABLE);
    if (!q) return LastErrorCode();
    p_ = static_cast<BYTE*>(q);
    return 0;
  }

 private:
  static constexpr uint64_t kReserveFrom = 1 << 20;
  BYTE* p_ = nullptr;
  bool reserved_ = false;
};

long Deflate(const BYTE* data, ULONG n, LONG level, WorkBuffer& buffer, uint64_t* produced) {
  const uint64_t size = zlibsizes::CompressBufferSize(n);
  if (const long code = buffer.Allocate(size)) return code;
  uLongf written = static_cast<uLongf>(size);
  const int ret = compress2(buffer.data(), &written, data, n, static_cast<int>(level));
  *produced = written;
  return ret;
}

// One pass of inflate over the whole input. When the output fills the buffer,
// the buffer grows (keeping what was written) and inflate goes on where it
// stopped, until the size reaches the limit for the input length. Input that
// ends before the stream does is a buffer error at once: no more room helps.
long Inflate(const BYTE* data, ULONG n, uint64_t ceiling, WorkBuffer& buffer, uint64_t* produced) {
  uint64_t size = zlibsizes::FirstInflateSize(n, ceiling);
  const uint64_t largest = zlibsizes::LargestInflateSize(n, ceiling);
  if (const long code = buffer.AllocateGrowable(size, largest)) return code;
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  int ret = inflateInit(&stream);
  if (ret != Z_OK) return ret;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = n;
  for (;;) {
    stream.next_out = buffer.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(size - stream.total_out);
    ret = inflate(&stream, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
      *produced = stream.total_out;
      ret = Z_OK;
      break;
    }
    if (ret != Z_OK && ret != Z_BUF_ERROR) break;
    if (stream.avail_out != 0) {  // all input used, stream not finished
      ret = Z_BUF_ERROR;
      break;
    }
    const uint64_t next = zlibsizes::NextInflateSize(size, n, ceiling);
    if (next == 0) {
      ret = Z_BUF_ERROR;
      break;
    }
    if (const long code = buffer.Grow(next)) {
      inflateEnd(&stream);
      return code;
    }
    size = next;
  }
  inflateEnd(&stream);
  return ret;
}

HRESULT MakeByteArrayValue(const BYTE* bytes, LONG count, VARIANT* result) {
  UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count)));
  if (!array) return E_OUTOFMEMORY;
  if (count > 0) {
    SafeArrayData target(array.get());
    if (FAILED(target.status())) return target.status();
    std::memcpy(target.data(), bytes, static_cast<size_t>(count));
  }
  V_VT(result) = VT_ARRAY | VT_UI1;
  V_ARRAY(result) = array.release();
  return S_OK;
}

HRESULT MakeByteArrayObject(const BYTE* bytes, LONG count, VARIANT* result) {
  IByteArrayInternal* object = nullptr;
  HRESULT hr = NewByteArray(&object);
  if (FAILED(hr)) return hr;
  ComPtr<IByteArrayInternal> holder = ComPtr<IByteArrayInternal>::Attach(object);
  hr = object->ReplaceContents(bytes, count);
  if (FAILED(hr)) return hr;
  IDispatch* dispatch = nullptr;
  hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) return hr;
  V_VT(result) = VT_DISPATCH;
  V_DISPATCH(result) = dispatch;
  return S_OK;
}

// Decoded with the ANSI code page: never more characters than bytes.
long MakeAnsiString(const BYTE* bytes, LONG count, VARIANT* result) {
  UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(count)));
  if (!text.get()) return kOutputNotCreated;
  int chars = 0;
  if (count > 0) {
    chars = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), count, text.get(),
                                count);
    if (chars == 0) return LastErrorCode();
    if (chars < count) {
      BSTR s = text.get();
      if (!SysReAllocStringLen(&s, s, static_cast<UINT>(chars))) return kOutputNotCreated;
      text.release();
      text.reset(s);
    }
  }
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = text.release();
  return 0;
}

long MakeOutput(const BYTE* bytes, LONG count, LONG outputType, VARIANT* result) {
  switch (outputType) {
    case 0:
      return SUCCEEDED(MakeByteArrayValue(bytes, count, result)) ? 0 : kOutputNotCreated;
    case 1:
      return SUCCEEDED(MakeByteArrayObject(bytes, count, result)) ? 0 : kOutputNotCreated;
    case 2:
      return MakeAnsiString(bytes, count, result);
    case 3: {
      BSTR s =
          SysAllocStringByteLen(reinterpret_cast<const char*>(bytes), static_cast<UINT>(count));
      if (!s) return kOutputNotCreated;
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = s;
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

long ConvertBuffer(const BYTE* data, ULONG n, LONG convertType, LONG level, LONG outputType,
                   VARIANT* result) {
  static const BYTE kNoBytes[1] = {0};
  if (!data || n == 0) {
    data = kNoBytes;
    n = 0;
  }
  WorkBuffer buffer;
  uint64_t produced = 0;
  const long code = convertType == kCompress
                        ? Deflate(data, n, level, buffer, &produced)
                        : Inflate(data, n, zlibsizes::kMaxResult, buffer, &produced);
  if (code != 0) return code;
  // The buffer sizes keep every result within a signed 32-bit length.
  return MakeOutput(buffer.data(), static_cast<LONG>(produced), outputType, result);
}

long InflateWithCeiling(const BYTE* data, ULONG n, uint64_t ceiling, uint64_t* produced) {
  WorkBuffer buffer;
  return Inflate(data, n, ceiling, buffer, produced);
}

long ConvertString(BSTR text, LONG convertType, LONG level, LONG outputType, VARIANT* result) {
  const int n = static_cast<int>(SysStringLen(text));
  if (n == 0) return ConvertBuffer(nullptr, 0, convertType, level, outputType, result);
  // The platform refuses a default character for UTF-8.
  const char* fallback = GetACP() == CP_UTF8 ? nullptr : "%";
  // One byte per character first; the exact size when the code page needs more.
  WorkBuffer bytes;
  if (const long code = bytes.Allocate(static_cast<uint64_t>(n))) return code;
  int produced = WideCharToMultiByte(CP_ACP, 0, text, n, reinterpret_cast<char*>(bytes.data()), n,
                                     fallback, nullptr);
  if (produced == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, n, nullptr, 0, fallback, nullptr);
    if (needed > 0) {
      if (const long code = bytes.Grow(static_cast<uint64_t>(needed))) return code;
      produced = WideCharToMultiByte(CP_ACP, 0, text, n, reinterpret_cast<char*>(bytes.data()),
                                     needed, fallback, nullptr);
    }
  }
  if (produced <= 0) return LastErrorCode();
  return ConvertBuffer(bytes.data(), static_cast<ULONG>(produced), convertType, level, outputType,
                       result);
}

}  // namespace corvane::zlibconvert

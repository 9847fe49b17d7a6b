// Whole-file save and load of the bytes.
#include "bytes/bytearray.h"
#include "bytes/bytearray_failures.h"
#include "frame/names.h"

namespace corvane {

using namespace bytearray_failures;

namespace {

// Sizes that a ByteArray can hold: its length is a signed 32-bit number.
constexpr ULONGLONG kLargestFile = 0x7FFFFFFF;

}  // namespace

STDMETHODIMP ByteArray::SaveAs(BSTR fileName) {
  return NoThrow([&]() -> HRESULT {
    if (!data_) return S_OK;
    const NameText name(fileName);
    if (name.holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    UniqueHandle file(CreateFileW(name.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.valid()) return ReportLastError();
    const LONG length = length_;
    SafeArrayData bytes(data_.get());
    RETURN_IF_FAILED(bytes.status());
    BYTE none = 0;  // a valid buffer for an empty write
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data() ? bytes.data() : &none, static_cast<DWORD>(length),
                   &written, nullptr)) {
      return ReportLastError();
    }
    if (written != static_cast<DWORD>(length)) return Fail(kShortWrite);
    return S_OK;
  });
}

STDMETHODIMP ByteArray::ReadFrom(BSTR fileName, LONG length) {
  return NoThrow([&]() -> HRESULT {
    Discard();
    const NameText name(fileName);
    if (name.holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    UniqueHandle file(CreateFileW(name.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return ReportLastError();
    DWORD high = 0;
    const DWORD low = GetFileSize(file.get(), &high);
    if (low == INVALID_FILE_SIZE) {
      const DWORD error = GetLastError();
      if (error != NO_ERROR) return ReportSystemError(error);
    }
    // The count is decided on the whole 64-bit size, so a short Length reads
    // the beginning of a file of any size; only a count that a ByteArray
    // cannot hold is refused.
    const ULONGLONG size = (static_cast<ULONGLONG>(high) << 32) | low;
    const ULONGLONG wanted =
        length > 0 && static_cast<ULONGLONG>(length) < size ? static_cast<ULONGLONG>(length) : size;
    if (wanted > kLargestFile) return ReportSystemError(ERROR_FILE_TOO_LARGE);
    const LONG count = static_cast<LONG>(wanted);
    UniqueLocal<BYTE> buffer(static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, count ? count : 1)));
    if (!buffer.get()) return ReportLastError();
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer.get(), static_cast<DWORD>(count), &read, nullptr)) {
      return ReportLastError();
    }
    // The file shrank since its size was read.
    if (read != static_cast<DWORD>(count)) return ReportSystemError(ERROR_HANDLE_EOF);
    return ReplaceContents(buffer.get(), count);
  });
}

}  // namespace corvane

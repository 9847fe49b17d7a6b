// The bytes and files: a whole file saved, the bytes appended to a file, and
// a file or a part of it, from any position, loaded.
#include "bytes/bytearray.h"
#include "bytes/bytearray_failures.h"
#include "bytes/portable/file_range.h"
#include "frame/dispatch.h"
#include "frame/names.h"

namespace corvane {

using namespace bytearray_failures;

namespace {

// Sizes that a ByteArray can hold: its length is a signed 32-bit number.
constexpr ULONGLONG kLargestFile = 0x7FFFFFFF;

// ReadFrom's Start: left out, Empty or Null mean 1; otherwise a whole
// number, also past 4 GiB, which scripts hold as a Double or a Currency.
bool StartFrom(const VARIANT* value, int64_t* start) {
  value = Deref(value);
  *start = 1;
  if (IsAbsent(value)) return true;
  switch (V_VT(value)) {
    case VT_CY:
      if (V_CY(value).int64 % 10000 != 0) return false;
      *start = V_CY(value).int64 / 10000;
      return true;
    case VT_I8:
      *start = V_I8(value);
      return true;
    default:
      break;
  }
  UniqueVariant number;
  if (FAILED(VariantChangeType(number.get(), const_cast<VARIANT*>(value), 0, VT_R8))) return false;
  return WholeNumber(V_R8(number.get()), start);
}

}  // namespace

HRESULT ByteArray::WriteData(HANDLE file) {
  const LONG length = length_;
  SafeArrayData bytes(data_.get());
  RETURN_IF_FAILED(bytes.status());
  BYTE none = 0;  // a valid buffer for an empty write
  DWORD written = 0;
  if (!WriteFile(file, bytes.data() ? bytes.data() : &none, static_cast<DWORD>(length), &written,
                 nullptr)) {
    return ReportLastError();
  }
  if (written != static_cast<DWORD>(length)) return Fail(kShortWrite);
  return S_OK;
}

STDMETHODIMP ByteArray::SaveAs(BSTR fileName) {
  return NoThrow([&]() -> HRESULT {
    if (!data_) return S_OK;
    const NameText name(fileName);
    if (name.holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    UniqueHandle file(CreateFileW(name.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.valid()) return ReportLastError();
    return WriteData(file.get());
  });
}

STDMETHODIMP ByteArray::AppendTo(BSTR fileName) {
  return NoThrow([&]() -> HRESULT {
    if (!data_) return S_OK;
    const NameText name(fileName);
    if (name.holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    // Append access alone: the system writes every call at the file's end,
    // in one piece, also while other programs read or append.
    UniqueHandle file(CreateFileW(name.get(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, 0, nullptr));
    if (!file.valid()) return ReportLastError();
    return WriteData(file.get());
  });
}

STDMETHODIMP ByteArray::ReadFrom(BSTR fileName, LONG length) {
  return ReadPart(fileName, length, 1);
}

STDMETHODIMP ByteArray::ReadFromStart(BSTR fileName, LONG length, VARIANT start) {
  int64_t position = 1;
  if (!StartFrom(&start, &position)) {
    Discard();
    return Fail(kBadStart);
  }
  return ReadPart(fileName, length, position);
}

HRESULT ByteArray::ReadPart(BSTR fileName, LONG length, int64_t start) {
  return NoThrow([&]() -> HRESULT {
    Discard();
    const NameText name(fileName);
    if (name.holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    UniqueHandle file(CreateFileW(name.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return ReportLastError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return ReportLastError();
    // The count is decided on the whole 64-bit size, so a part of a file of
    // any size can be read; only a count that a ByteArray cannot hold is
    // refused.
    const FileRange range = PartToRead(static_cast<ULONGLONG>(size.QuadPart), start, length);
    if (range.count > kLargestFile) return ReportSystemError(ERROR_FILE_TOO_LARGE);
    const LONG count = static_cast<LONG>(range.count);
    UniqueLocal<BYTE> buffer(static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, count ? count : 1)));
    if (!buffer.get()) return ReportLastError();
    if (count > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(range.offset);
      at.OffsetHigh = static_cast<DWORD>(range.offset >> 32);
      DWORD read = 0;
      if (!ReadFile(file.get(), buffer.get(), static_cast<DWORD>(count), &read, &at) &&
          GetLastError() != ERROR_HANDLE_EOF) {
        return ReportLastError();
      }
      // The file shrank since its size was read.
      if (read != static_cast<DWORD>(count)) return ReportSystemError(ERROR_HANDLE_EOF);
    }
    return ReplaceContents(buffer.get(), count);
  });
}

HRESULT ByteArray::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excep, UINT* argErr, bool* handled) {
  static const DISPID readFrom = MemberId(L"ReadFrom");
  static const DISPID readFromStart = MemberId(L"ReadFromStart");
  *handled = false;
  if (id != readFrom || !(flags & DISPATCH_METHOD) || !params) return S_OK;
  // ReadFrom(FileName, [Length], Start): a call with a Start.
  constexpr UINT kParameters = 3;
  Arguments args;
  UINT unused = 0;
  if (args.Map(params, kParameters, &unused) != S_OK || args.Missing(kParameters - 1)) return S_OK;
  // A Length left out reads to the end, as 0 does.
  VARIANT zero;
  V_VT(&zero) = VT_I4;
  V_I4(&zero) = 0;
  const VARIANT* replacements[kParameters] = {nullptr, args.Missing(1) ? &zero : nullptr, nullptr};
  ITypeInfo* info = nullptr;
  RETURN_IF_FAILED(TypeInfo().Load(LOCALE_USER_DEFAULT, &info));
  *handled = true;
  return InvokeRewritten(info, static_cast<IByteArray3*>(this), readFromStart, flags, args,
                         kParameters, replacements, result, excep, argErr);
}

}  // namespace corvane

// The ZLib object's files: one file compressed or decompressed into another,
// streamed in steps (compress/portable/zstreams.h), so that memory does not
// grow with the file. The result is written under a temporary name beside
// the destination and takes the destination's name only when it is whole
// and checked: a failure leaves no file under that name.
#include <algorithm>
#include <string>

#include "compress/portable/zlibsizes.h"
#include "compress/portable/zstreams.h"
#include "compress/zlib_failures.h"
#include "compress/zlibobject.h"
#include "frame/names.h"
#include "frame/tempfile.h"

namespace corvane {

using formats::Format;
using zlibconvert::Failure;
using zlibconvert::Outcome;
using namespace zlib_failures;

namespace {

constexpr const wchar_t* kTemporaryPrefix = L"~zl";

// Reads an open file in order; keeps the system's error of a failed read.
class FileSource : public zstreams::Source {
 public:
  explicit FileSource(HANDLE file) : file_(file) {}
  bool Read(uint8_t* buffer, size_t room, size_t* got) override {
    DWORD done = 0;
    if (!ReadFile(file_, buffer, static_cast<DWORD>(room), &done, nullptr)) {
      error = GetLastError();
      return false;
    }
    *got = done;
    return true;
  }
  DWORD error = 0;

 private:
  HANDLE file_;
};

// Writes to an open file; keeps the system's error of a failed write.
class FileSink : public zstreams::Sink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}
  bool Write(const uint8_t* data, size_t count) override {
    if (WriteAll(file_, data, count)) return true;
    error = GetLastError();
    return false;
  }
  DWORD error = 0;

 private:
  HANDLE file_;
};

}  // namespace

HRESULT ZLib::ConvertFile(BSTR source, BSTR destination, bool compress, Format format, LONG level,
                          double* result) {
  if (!result) return E_POINTER;
  *result = 0;
  return NoThrow([&]() -> HRESULT {
    const NameText from(source), to(destination);
    if (from.holdsNul() || to.holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    UniqueHandle input(CreateFileW(from.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!input.valid()) return ReportLastError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(input.get(), &size)) return ReportLastError();
    const std::wstring target = FullPath(to);
    if (target.empty()) return ReportLastError();
    TemporaryFile output;
    if (!output.Create(target, kTemporaryPrefix)) return ReportLastError();

    FileSource reader(input.get());
    FileSink writer(output.handle());
    uint64_t written = 0;
    const Failure failure =
        compress ? zstreams::Compress(reader, writer, format, level, &written)
                 : zstreams::Decompress(
                       reader, writer, format,
                       zlibsizes::LargestFileInflateSize(static_cast<uint64_t>(size.QuadPart)),
                       &written);
    if (failure == Failure::kSystem) {
      return ReportSystemError(reader.error   ? reader.error
                               : writer.error ? writer.error
                                              : ERROR_WRITE_FAULT);
    }
    if (failure != Failure::kNone) return ReportFailure(Outcome{failure, 0}, format);
    if (!output.Commit(nullptr, true)) return ReportLastError();
    *result = static_cast<double>(written);
    return S_OK;
  });
}

STDMETHODIMP ZLib::CompressFile(BSTR source, BSTR destination, LONG format, LONG level,
                                double* result) {
  Format chosen = Format::kZLib;
  if (!formats::FormatFromNumber(format, &chosen) || chosen == Format::kAuto) {
    return Fail(kUnknownCompressFormat);
  }
  if (level < -1 || level > 9) return Fail(kBadLevel);
  return ConvertFile(source, destination, true, chosen, level, result);
}

STDMETHODIMP ZLib::UnCompressFile(BSTR source, BSTR destination, LONG format, double* result) {
  Format chosen = Format::kAuto;
  if (!formats::FormatFromNumber(format, &chosen)) return Fail(kUnknownFormat);
  return ConvertFile(source, destination, false, chosen, -1, result);
}

}  // namespace corvane

// The ZLib rows. The product goes through the registered DLL's vtable; the
// baseline is zlib's compress2 and uncompress at the same level, into
// buffers allocated per call as a direct caller would. Every product stream
// is checked with zlib's own uncompress, every result against the input.
#include <windows.h>
#include <oleauto.h>
#include <psapi.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Corvane.h"
#include "bench.h"
#include "bench_data.h"
#include "frame/raii.h"

using corvane::ComPtr;

namespace {

SIZE_T PeakMemory() {
  PROCESS_MEMORY_COUNTERS c{};
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c.PeakWorkingSetSize;
}
SIZE_T CurrentMemory() {
  PROCESS_MEMORY_COUNTERS c{};
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c.WorkingSetSize;
}

void AppendFile(const std::string& path, std::vector<BYTE>* out) {
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BYTE buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) {
    out->insert(out->end(), buffer, buffer + got);
  }
  CloseHandle(h);
}

void AppendMatching(const std::string& folder, const char* pattern, std::vector<BYTE>* out) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + pattern).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      AppendFile(folder + found.cFileName, out);
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

// n bytes of text and logs from files that every Debian system has: the
// package database, the packages' file lists, dpkg's and apt's logs and the
// common licences, repeated as often as needed.
std::vector<BYTE> TextAndLogCorpus(size_t n) {
  std::vector<BYTE> files;
  AppendFile("Z:\\var\\lib\\dpkg\\status", &files);
  AppendMatching("Z:\\var\\lib\\dpkg\\info\\", "*.list", &files);
  AppendFile("Z:\\var\\log\\dpkg.log", &files);
  AppendFile("Z:\\var\\log\\apt\\history.log", &files);
  AppendMatching("Z:\\usr\\share\\common-licenses\\", "*", &files);
  std::vector<BYTE> corpus;
  corpus.reserve(n);
  while (!files.empty() && corpus.size() < n) {
    corpus.insert(
        corpus.end(), files.begin(),
        files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), n - corpus.size())));
  }
  return corpus;
}

size_t Count(const VARIANT& v) {
  return V_VT(&v) == (VT_ARRAY | VT_UI1) ? V_ARRAY(&v)->rgsabound[0].cElements : 0;
}

// zlib's uncompress of a product stream gives the input back.
bool ZLibAgrees(const VARIANT& packed, const std::vector<BYTE>& data) {
  std::vector<BYTE> out(data.size() + 1);
  uLongf size = static_cast<uLongf>(out.size());
  void* p = nullptr;
  SafeArrayAccessData(V_ARRAY(&packed), &p);
  const int ret = uncompress(out.data(), &size, static_cast<const Bytef*>(p), Count(packed));
  SafeArrayUnaccessData(V_ARRAY(&packed));
  return ret == Z_OK && size == data.size() && memcmp(out.data(), data.data(), size) == 0;
}

bool SameBytes(const VARIANT& v, const std::vector<BYTE>& data) {
  if (Count(v) != data.size()) return false;
  void* p = nullptr;
  SafeArrayAccessData(V_ARRAY(&v), &p);
  const bool same = memcmp(p, data.data(), data.size()) == 0;
  SafeArrayUnaccessData(V_ARRAY(&v));
  return same;
}

// Compress + UnCompress at the default level against compress2 + uncompress.
void RoundTrip(const char* what, const std::vector<BYTE>& data, bool memory) {
  bench::Row row{std::string("ZLib Compress + UnCompress, default level, 64 MB of ") + what,
                 "zlib's compress2 + uncompress, default level", 1.5};
  ComPtr<IZLib> zlib;
  CoCreateInstance(CLSID_ZLib, nullptr, CLSCTX_INPROC_SERVER, IID_IZLib, zlib.put_void());
  const uLong n = static_cast<uLong>(data.size());
  VARIANT source = ByteArrayVariant(data.data(), n);
  bool right = true;
  size_t productSize = 0, zlibSize = 0;
  auto product = [&] {
    VARIANT packed, restored;
    zlib->Compress(source, -1, 0, &packed);
    zlib->UnCompress(packed, 0, &restored);
    productSize = Count(packed);
    right = right && SameBytes(restored, data);
    VariantClear(&packed);
    VariantClear(&restored);
  };
  auto baseline = [&] {
    uLongf packedSize = compressBound(n);
    BYTE* packed = static_cast<BYTE*>(malloc(packedSize));
    compress2(packed, &packedSize, data.data(), n, Z_DEFAULT_COMPRESSION);
    uLongf size = n;
    BYTE* unpacked = static_cast<BYTE*>(malloc(n));
    uncompress(unpacked, &size, packed, packedSize);
    zlibSize = packedSize;
    bench::Consume(unpacked);
    free(unpacked);
    free(packed);
  };
  char peakNote[96] = "";
  if (memory) {
    const SIZE_T before = CurrentMemory();
    VARIANT packed, restored;
    zlib->Compress(source, -1, 0, &packed);
    zlib->UnCompress(packed, 0, &restored);
    const double peak = static_cast<double>(PeakMemory() - before) / 1048576.0;
    const double results = static_cast<double>(Count(packed) + Count(restored)) / 1048576.0;
    right = right && ZLibAgrees(packed, data);
    snprintf(peakNote, sizeof peakNote, "; peak above the process before: %.0f MB = %.2f x results",
             peak, peak / results);
    VariantClear(&packed);
    VariantClear(&restored);
  } else {
    VARIANT packed;
    zlib->Compress(source, -1, 0, &packed);
    right = right && ZLibAgrees(packed, data);
    VariantClear(&packed);
  }
  bench::Compare(row, product, baseline, 5);
  char note[240];
  snprintf(note, sizeof note, "%ssize %.4f of zlib's (%zu against %zu bytes)%s",
           right ? "" : "WRONG RESULT; ", static_cast<double>(productSize) / zlibSize, productSize,
           zlibSize, peakNote);
  row.note = note;
  if (!right || productSize > zlibSize * 1.01) row.ratio = 0;  // a wrong or larger result misses
  VariantClear(&source);
  bench::AddRow(row);
}

// CompressAs + UnCompressAs in gzip against the same in the zlib format.
void GZipAgainstZLib(const std::vector<BYTE>& data) {
  bench::Row row{"ZLib gzip round trip (CompressAs + UnCompressAs), 64 MB of mixed data",
                 "the same calls in the zlib format", 0.98};
  ComPtr<IZLib2> zlib;
  CoCreateInstance(CLSID_ZLib, nullptr, CLSCTX_INPROC_SERVER, IID_IZLib2, zlib.put_void());
  VARIANT source = ByteArrayVariant(data.data(), data.size());
  bool right = true;
  auto trip = [&](LONG format) {
    VARIANT packed, restored;
    zlib->CompressAs(source, format, -1, 0, &packed);
    zlib->UnCompressAs(packed, format, 0, &restored);
    right = right && SameBytes(restored, data);
    VariantClear(&packed);
    VariantClear(&restored);
  };
  bench::Compare(
      row, [&] { trip(zfGZip); }, [&] { trip(zfZLib); }, 5);
  if (!right) row.note = "WRONG RESULT";
  if (!right) row.ratio = 0;
  VariantClear(&source);
  bench::AddRow(row);
}

}  // namespace

void CompressionRows() {
  const size_t n = 64u << 20;
  {
    const std::vector<BYTE> mixed = MixedData(n);
    RoundTrip("mixed text and binary", mixed, true);
    GZipAgainstZLib(mixed);
  }
  RoundTrip("text and logs from the system's files", TextAndLogCorpus(n), false);
}

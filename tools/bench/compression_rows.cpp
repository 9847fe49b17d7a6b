// The ZLib rows, on three corpora made at bench time from what a Debian
// machine has: text (the common licences, dpkg's status file, the sources of
// the manual pages), binaries (this DLL and the system's shared libraries)
// and short strings (10 to 200 bytes of that text). The product goes
// through the registered DLL's vtable. The baselines are zlib alone and
// libdeflate alone, called as a direct caller would, into byte arrays
// (SafeArrayCreateVector) as the product returns them. Every side checks its
// own result against the input; every product stream is read back by zlib.
#include <windows.h>
#include <oleauto.h>
#include <psapi.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Corvane.h"
#include "bench.h"
#include "client.h"
#include "compress/portable/zstream.h"
#include "frame/raii.h"

using corvane::ComPtr;

using bench::ByteArrayVariant;
using bench::CurrentMemory;
using bench::PeakMemory;

namespace {

// FILETIME counts 100-nanosecond units, so the 64-bit value joined from both halves, divided by
// 1e7, gives seconds; for example 25,000,000 units is 2.5 s.
double Seconds(const FILETIME& t) {
  return static_cast<double>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) /
         1e7;
}
// Seconds from an arbitrary start, so only the difference between two calls means anything.
double Now() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A file that cannot be opened gives an empty vector, which Corpus::Add takes as nothing.
std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
  std::vector<BYTE> out;
  const corvane::UniqueHandle h(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return out;
  BYTE buffer[65536];
  DWORD got = 0;
  // The loop ends at end of file (got is 0) or on a failed read, and keeps whatever was read
  // before that.
  while (ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr) && got) {
    out.insert(out.end(), buffer, buffer + got);
  }
  return out;
}

// The files of a folder that match pattern, in name order.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  // The pattern is appended directly to folder, so callers pass folders that end in a backslash.
  const corvane::UniqueSearch search(FindFirstFileW((folder + pattern).c_str(), &found));
  if (!search.valid()) return files;
  do {
    // Entries with the directory attribute are skipped, and that includes "." and "..".
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      files.push_back(folder + found.cFileName);
  } while (FindNextFileW(search.get(), &found));
  // Sorting keeps the corpus the same from run to run whatever order the search returns.
  std::sort(files.begin(), files.end());
  return files;
}

// A .gz file's content, through zlib's inflate (empty when it is damaged).
std::vector<BYTE> Gunzipped(const std::vector<BYTE>& gz) {
  std::vector<BYTE> out;
  corvane::Inflater z;
  // windowBits 31 is 15 plus 16, which makes zlib's inflate expect a gzip wrapper.
  if (z.Started(inflateInit2(z.get(), 31)) != Z_OK) return out;
  z->next_in = const_cast<Bytef*>(gz.data());
  z->avail_in = static_cast<uInt>(gz.size());
  BYTE chunk[65536];
  int ret = Z_OK;
  // Each pass gives inflate a fresh 64 KB of output and keeps what it wrote; Z_OK goes round
  // again, and Z_STREAM_END or any other code ends the loop.
  do {
    z->next_out = chunk;
    z->avail_out = sizeof chunk;
    ret = inflate(z.get(), Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z->avail_out));
  } while (ret == Z_OK);
  // A stream that ended with an error or stopped early gives an empty result, so a damaged manual
  // page adds nothing to the corpus.
  if (ret != Z_STREAM_END) out.clear();
  return out;
}

// Files appended until n bytes, repeated from the start when they are fewer.
class Corpus {
 public:
  explicit Corpus(size_t n) : n_(n) { bytes_.reserve(n); }
  bool full() const { return bytes_.size() >= n_; }
  void Add(const std::vector<BYTE>& more) {
    // Takes no more than the room left: with n_ 100, 90 bytes held and 30 offered, take is 10; the
    // inner min keeps the subtraction at zero instead of wrapping.
    const size_t take = std::min(more.size(), n_ - std::min(n_, bytes_.size()));
    bytes_.insert(bytes_.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(take));
  }
  std::vector<BYTE> Take() {
    const size_t have = bytes_.size();
    // Repeats the held bytes cyclically up to n: holding ABC with n 7 gives ABCABCA. An empty
    // corpus stays empty. Take moves the bytes out, so it is called once.
    for (size_t i = 0; have && bytes_.size() < n_; i = (i + 1) % have) bytes_.push_back(bytes_[i]);
    return std::move(bytes_);
  }

 private:
  size_t n_;
  std::vector<BYTE> bytes_;
};

std::vector<BYTE> TextCorpus(size_t n) {
  Corpus corpus(n);
  for (const std::wstring& f : FilesIn(L"Z:\\usr\\share\\common-licenses\\", L"*"))
    corpus.Add(ReadFileBytes(f));
  corpus.Add(ReadFileBytes(L"Z:\\var\\lib\\dpkg\\status"));
  // Checking full before each section and each file stops reading and inflating more files once n
  // bytes are held.
  for (int section = 1; section <= 8 && !corpus.full(); ++section) {
    const std::wstring folder = L"Z:\\usr\\share\\man\\man" + std::to_wstring(section) + L"\\";
    for (const std::wstring& f : FilesIn(folder, L"*.gz")) {
      if (corpus.full()) break;
      corpus.Add(Gunzipped(ReadFileBytes(f)));
    }
  }
  return corpus.Take();
}

std::vector<BYTE> BinaryCorpus(size_t n) {
  Corpus corpus(n);
  wchar_t dll[MAX_PATH] = L"";
  GetModuleFileNameW(GetModuleHandleW(L"Corvane.dll"), dll, MAX_PATH);
  corpus.Add(ReadFileBytes(dll));
  // The pattern matches both plain .so files and versioned ones such as .so.6.
  for (const std::wstring& f : FilesIn(L"Z:\\usr\\lib\\x86_64-linux-gnu\\", L"*.so*")) {
    if (corpus.full()) break;
    corpus.Add(ReadFileBytes(f));
  }
  return corpus.Take();
}

// Any type other than a byte array counts as 0 elements, so an empty result VARIANT reads as no
// bytes.
size_t Count(const VARIANT& v) {
  return V_VT(&v) == (VT_ARRAY | VT_UI1) ? V_ARRAY(&v)->rgsabound[0].cElements : 0;
}

// zlib's uncompress of a product stream gives the input back.
bool ZLibAgrees(const VARIANT& packed, const BYTE* data, size_t n) {
  // One byte more than n: a stream that decodes to n+1 bytes fits but fails size == n, and a
  // longer one fails with a buffer error, so only exactly n bytes pass.
  std::vector<BYTE> out(n + 1);
  uLongf size = static_cast<uLongf>(out.size());
  void* p = nullptr;
  SafeArrayAccessData(V_ARRAY(&packed), &p);
  const int ret = uncompress(out.data(), &size, static_cast<const Bytef*>(p), Count(packed));
  SafeArrayUnaccessData(V_ARRAY(&packed));
  return ret == Z_OK && size == n && memcmp(out.data(), data, size) == 0;
}

bool SameBytes(const VARIANT& v, const std::vector<BYTE>& data) {
  // Lengths are compared first, so memcmp reads n bytes only when both sides hold n.
  if (Count(v) != data.size()) return false;
  void* p = nullptr;
  SafeArrayAccessData(V_ARRAY(&v), &p);
  const bool same = memcmp(p, data.data(), data.size()) == 0;
  SafeArrayUnaccessData(V_ARRAY(&v));
  return same;
}

// The libdeflate level that Corvane runs for zlib's default level 6 (the
// one whose size is at most zlib's on these corpora).
constexpr int kLibdeflateLevel = 7;

// libdeflate alone: data compressed at kLibdeflateLevel into a buffer of
// libdeflate's bound and copied into a new byte array of the size written.
SAFEARRAY* LibdeflateCompress(libdeflate_compressor* c, const std::vector<BYTE>& data) {
  // Compressing into libdeflate's worst-case bound means the output always has room for the
  // stream.
  const size_t bound = libdeflate_zlib_compress_bound(c, data.size());
  std::vector<BYTE> buffer(bound);
  const size_t size = libdeflate_zlib_compress(c, data.data(), data.size(), buffer.data(), bound);
  SAFEARRAY* packed = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
  memcpy(packed->pvData, buffer.data(), size);
  return packed;
}

// libdeflate alone: a stream decoded into a new byte array of the known size.
SAFEARRAY* LibdeflateUncompress(libdeflate_decompressor* d, SAFEARRAY* packed, size_t n) {
  // The array stays owned by the UniqueSafeArray until release, so a failed decode or a size other
  // than n frees it and returns nullptr.
  corvane::UniqueSafeArray out(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n)));
  size_t made = 0;
  if (libdeflate_zlib_decompress(d, packed->pvData, packed->rgsabound[0].cElements,
                                 out.get()->pvData, n, &made) != LIBDEFLATE_SUCCESS ||
      made != n) {
    return nullptr;
  }
  return out.release();
}

// A null array counts as different, so a failed LibdeflateUncompress clears the baseline's flag.
bool SameArray(SAFEARRAY* a, const std::vector<BYTE>& data) {
  return a && a->rgsabound[0].cElements == data.size() &&
         memcmp(a->pvData, data.data(), data.size()) == 0;
}

// The compressor and decompressor are made once per group of rows, so their allocation is outside
// every timed run.
struct Libdeflate {
  Libdeflate()
      : compressor(libdeflate_alloc_compressor(kLibdeflateLevel)),
        decompressor(libdeflate_alloc_decompressor()) {}
  ~Libdeflate() {
    libdeflate_free_compressor(compressor);
    libdeflate_free_decompressor(decompressor);
  }
  libdeflate_compressor* compressor;
  libdeflate_decompressor* decompressor;
};

// Compress + UnCompress at the default level against zlib alone and against
// libdeflate alone; UnCompress alone against libdeflate alone.
void CorpusRows(const char* what, const std::vector<BYTE>& data, bool memory) {
  // The right and baseRight flags are ANDed over every run of all three rows, so one failed round
  // trip marks every later row of the same corpus.
  ComPtr<IZLib> zlib;
  CoCreateInstance(CLSID_ZLib, nullptr, CLSCTX_INPROC_SERVER, IID_IZLib, zlib.put_void());
  const uLong n = static_cast<uLong>(data.size());
  // The source VARIANT is built once, outside the timing, and both product lambdas read it.
  const corvane::UniqueVariant source = ByteArrayVariant(data.data(), n);
  Libdeflate lib;
  bool right = true, baseRight = true;
  size_t productSize = 0, zlibSize = 0;
  auto product = [&] {
    corvane::UniqueVariant packed, restored;
    zlib->Compress(*source.get(), -1, 0, packed.get());
    zlib->UnCompress(*packed.get(), 0, restored.get());
    // productSize is overwritten on every run, so the size check below uses the last run's stream.
    productSize = Count(*packed.get());
    right = right && SameBytes(*restored.get(), data);
  };
  const std::string trip =
      std::string("ZLib Compress + UnCompress, default level, 64 MB of ") + what;

  // The stream's size and memory, once.
  char note[240] = "";
  {
    // This block runs once, before any timing. CompressionRows passes memory as true only for the
    // first corpus.
    const SIZE_T before = CurrentMemory();
    corvane::UniqueVariant packed, restored;
    zlib->Compress(*source.get(), -1, 0, packed.get());
    zlib->UnCompress(*packed.get(), 0, restored.get());
    // Peak growth in MB above the working set before: before 200 MB and peak 520 MB gives 320 MB;
    // with a 20 MB stream and 64 MB restored, results is 84 MB and the note reads 3.81 x results.
    const double peak = static_cast<double>(PeakMemory() - before) / 1048576.0;
    const double results =
        static_cast<double>(Count(*packed.get()) + Count(*restored.get())) / 1048576.0;
    // Only this pass also has zlib's uncompress read the product's stream.
    right = right && ZLibAgrees(*packed.get(), data.data(), n) && SameBytes(*restored.get(), data);
    uLongf size = compressBound(n);
    std::vector<BYTE> z(size);
    // zlib's own stream size at its default level, the reference for the size note and the size
    // check.
    baseRight = compress2(z.data(), &size, data.data(), n, Z_DEFAULT_COMPRESSION) == Z_OK;
    zlibSize = size;
    productSize = Count(*packed.get());
    // used is the number of characters written, so the memory part continues the note after them;
    // 21,000,000 against 21,500,000 bytes prints size 0.9767.
    const int used = snprintf(note, sizeof note, "size %.4f of zlib's (%zu against %zu bytes)",
                              static_cast<double>(productSize) / zlibSize, productSize, zlibSize);
    if (memory) {
      snprintf(note + used, sizeof note - used,
               "; peak above the process before: %.0f MB = %.2f x results", peak, peak / results);
    }
  }
  {
    bench::Row row{trip, "zlib alone: compress2 + uncompress, default level, into malloc'd buffers",
                   1.5};
    bench::Compare(row, product, [&] {
      uLongf packedSize = compressBound(n);
      std::vector<BYTE> packed(packedSize);
      const int c = compress2(packed.data(), &packedSize, data.data(), n, Z_DEFAULT_COMPRESSION);
      // uncompress takes size as the room in unpacked and returns the number of bytes written,
      // which must come back as n.
      uLongf size = n;
      std::vector<BYTE> unpacked(n);
      const int u = uncompress(unpacked.data(), &size, packed.data(), packedSize);
      baseRight = baseRight && c == Z_OK && u == Z_OK && size == n &&
                  memcmp(unpacked.data(), data.data(), n) == 0;
    });
    row.Check(right, "Corvane's round trip does not give the data back");
    row.Check(baseRight, "zlib's round trip does not give the data back");
    row.Check(productSize <= zlibSize, "compressed larger than zlib at the same level");
    row.note = note;
    bench::AddRow(row);
  }
  {
    bench::Row row{trip,
                   "libdeflate alone at level 7 (Corvane's level for zlib's 6): compress into "
                   "its bound, copy into a new byte array; decompress into a new byte array of "
                   "the known size",
                   0.95};
    bench::Compare(row, product, [&] {
      // Both arrays are owned for one run only, so each baseline run pays the creation and
      // destruction of two arrays as the product's VARIANTs do.
      const corvane::UniqueSafeArray packed(LibdeflateCompress(lib.compressor, data));
      const corvane::UniqueSafeArray restored(
          LibdeflateUncompress(lib.decompressor, packed.get(), n));
      baseRight = baseRight && SameArray(restored.get(), data);
    });
    row.Check(right, "Corvane's round trip does not give the data back");
    row.Check(baseRight, "libdeflate's round trip does not give the data back");
    bench::AddRow(row);
  }
  {
    bench::Row row{std::string("ZLib UnCompress, 64 MB of ") + what,
                   "libdeflate alone: decompress into a new byte array of the known size", 0.95};
    // The stream is made once, outside the timing, and both sides decode these same bytes.
    corvane::UniqueVariant packed;
    zlib->Compress(*source.get(), -1, 0, packed.get());
    bench::Compare(
        row,
        [&] {
          corvane::UniqueVariant restored;
          zlib->UnCompress(*packed.get(), 0, restored.get());
          right = right && SameBytes(*restored.get(), data);
        },
        [&] {
          const corvane::UniqueSafeArray restored(
              LibdeflateUncompress(lib.decompressor, V_ARRAY(packed.get()), n));
          baseRight = baseRight && SameArray(restored.get(), data);
        });
    row.Check(right, "Corvane's UnCompress does not give the data back");
    row.Check(baseRight, "libdeflate does not give the data back");
    bench::AddRow(row);
  }
}

// 100,000 strings of 10 to 200 bytes of the text, each compressed alone.
void ShortStringRows(const std::vector<BYTE>& text) {
  ComPtr<IZLib> zlib;
  CoCreateInstance(CLSID_ZLib, nullptr, CLSCTX_INPROC_SERVER, IID_IZLib, zlib.put_void());
  const int calls = 100000;
  std::vector<corvane::UniqueVariant> strings;
  strings.reserve(calls);
  std::vector<std::pair<size_t, size_t>> spans(calls);
  // A linear congruential generator with a fixed seed, so the same strings are drawn on every run.
  uint32_t x = 2026;
  for (int i = 0; i < calls; ++i) {
    x = x * 1103515245u + 12345u;
    // (x >> 8) % 191 is 0 to 190, so lengths run from 10 to 200.
    const size_t length = 10 + (x >> 8) % 191;
    x = x * 1103515245u + 12345u;
    // A start below text.size() - length keeps each span inside the text; the text must be longer
    // than 200 bytes.
    const size_t at = (x >> 4) % (text.size() - length);
    spans[i] = {at, length};
    strings.push_back(ByteArrayVariant(text.data() + at, length));
  }
  size_t productTotal = 0, zlibTotal = 0;
  bool right = true, baseRight = true, neverLarger = true;
  // zlib's size of each string, known before the product's first run.
  std::vector<size_t> zlibSizes(calls);
  // zlib's size of each string is computed here, outside the timing; the product is checked
  // against it string by string, and each baseline run must reproduce it.
  for (int i = 0; i < calls; ++i) {
    uLongf size = compressBound(static_cast<uLong>(spans[i].second));
    std::vector<BYTE> packed(size);
    compress2(packed.data(), &size, text.data() + spans[i].first,
              static_cast<uLong>(spans[i].second), Z_DEFAULT_COMPRESSION);
    zlibSizes[i] = size;
  }
  bench::Row row{"ZLib Compress, default level, 100000 short strings of 10-200 bytes of text",
                 "zlib alone: compress2 per string, default level, into a malloc'd buffer", 0};
  bench::Compare(
      row,
      [&] {
        productTotal = 0;
        for (int i = 0; i < calls; ++i) {
          corvane::UniqueVariant packed;
          zlib->Compress(*strings[i].get(), -1, 0, packed.get());
          productTotal += Count(*packed.get());
          // Checked per string, not just on the totals, so one larger string clears the flag.
          neverLarger = neverLarger && Count(*packed.get()) <= zlibSizes[i];
        }
      },
      [&] {
        zlibTotal = 0;
        for (int i = 0; i < calls; ++i) {
          uLongf size = compressBound(static_cast<uLong>(spans[i].second));
          const std::unique_ptr<BYTE[]> packed(new BYTE[size]);
          baseRight =
              baseRight &&
              compress2(packed.get(), &size, text.data() + spans[i].first,
                        static_cast<uLong>(spans[i].second), Z_DEFAULT_COMPRESSION) == Z_OK &&
              size == zlibSizes[i];
          zlibTotal += size;
        }
      });
  // A stride of 997 reads back 101 strings, from 0 up to 99,700, outside the timing.
  for (int i = 0; i < calls; i += 997) {
    corvane::UniqueVariant packed;
    zlib->Compress(*strings[i].get(), -1, 0, packed.get());
    right = right && ZLibAgrees(*packed.get(), text.data() + spans[i].first, spans[i].second);
  }
  row.Check(right, "zlib's uncompress does not give a string back");
  row.Check(baseRight, "zlib's compress2 failed");
  row.Check(neverLarger, "a string compressed larger than zlib's");
  char note[160];
  snprintf(note, sizeof note, "size %.4f of zlib's (%zu against %zu bytes); never larger",
           static_cast<double>(productTotal) / zlibTotal, productTotal, zlibTotal);
  row.note = note;
  bench::AddRow(row);
}

// A web server's access log of n bytes: addresses, times, paths, statuses,
// sizes and agents from small sets, as such logs are (about 13:1).
std::vector<BYTE> LogCorpus(size_t n) {
  static const char* const kPaths[] = {
      "/index.html", "/default.asp",     "/images/logo.png", "/css/site.css", "/js/app.js",
      "/api/orders", "/api/orders/list", "/login",           "/search",       "/products/view.asp"};
  static const char* const kAgents[] = {
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Mozilla/5.0 (X11; Linux x86_64)",
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "curl/8.4.0"};
  uint32_t x = 12345;
  // next returns the upper 16 bits of the state.
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 16;
  };
  std::vector<BYTE> out;
  out.reserve(n + 256);
  unsigned seconds = 0;
  while (out.size() < n) {
    // Time advances 0 to 2 seconds a line, and the hour wraps at 24.
    seconds += next() % 3;
    char line[256];
    const unsigned a = next() % 4, b = next() % 32;
    const char* path = kPaths[next() % 10];
    // next() % 16 is 0 one time in 16, and that line gets status 404.
    const int status = next() % 16 ? 200 : 404;
    // A multiple of 512 from 0 to 3,584; extra adds 0 to 3.
    const unsigned size = 512 * (next() % 8);
    const unsigned extra = next() % 4;
    const int length = snprintf(line, sizeof line,
                                "10.0.%u.%u - - [15/Dec/2026:%02u:%02u:%02u +0000] \"GET %s "
                                "HTTP/1.1\" %d %u \"-\" \"%s\"\n",
                                a, b, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, path,
                                status, size + extra, kAgents[next() % 4]);
    out.insert(out.end(), line, line + length);
  }
  // The last line usually runs past n and is cut, so the log is exactly n bytes; reserving n + 256
  // leaves room for that line.
  out.resize(n);
  return out;
}

// A sparse table of n bytes: 4 KB pages of zeros, each with sixteen 32-bit
// values at its start (about 50:1).
std::vector<BYTE> SparseCorpus(size_t n) {
  std::vector<BYTE> out(n, 0);
  uint32_t x = 777;
  // page + 64 <= n keeps the 64 written bytes inside a final partial page.
  for (size_t page = 0; page + 64 <= n; page += 4096) {
    for (size_t k = 0; k < 64; ++k) {
      x = x * 1103515245u + 12345u;
      // Each byte is the top byte of a generator step.
      out[page + k] = static_cast<BYTE>(x >> 24);
    }
  }
  return out;
}

// UnCompress of data that compresses beyond 12:1, against libdeflate alone
// into a byte array of the known size and zlib's uncompress.
void HighRatioRows(const char* what, const std::vector<BYTE>& data) {
  ComPtr<IZLib> zlib;
  CoCreateInstance(CLSID_ZLib, nullptr, CLSCTX_INPROC_SERVER, IID_IZLib, zlib.put_void());
  const uLong n = static_cast<uLong>(data.size());
  const corvane::UniqueVariant source = ByteArrayVariant(data.data(), n);
  corvane::UniqueVariant packed;
  // The stream is made once, outside the timing; the measure shows the ratio, so 48 MiB into 3.9
  // MB prints about 12.9:1.
  zlib->Compress(*source.get(), -1, 0, packed.get());
  char measure[200];
  snprintf(measure, sizeof measure, "ZLib UnCompress, %s (%.1f:1)", what,
           static_cast<double>(n) / static_cast<double>(Count(*packed.get())));
  Libdeflate lib;
  bool right = true, baseRight = true;
  auto product = [&] {
    corvane::UniqueVariant restored;
    zlib->UnCompress(*packed.get(), 0, restored.get());
    right = right && SameBytes(*restored.get(), data);
  };
  {
    bench::Row row{measure, "libdeflate alone: decompress into a new byte array of the known size",
                   0.95};
    bench::Compare(row, product, [&] {
      // The array is not wrapped here, so it is destroyed by hand after the check.
      SAFEARRAY* restored = LibdeflateUncompress(lib.decompressor, V_ARRAY(packed.get()), n);
      baseRight = baseRight && SameArray(restored, data);
      if (restored) SafeArrayDestroy(restored);
    });
    row.Check(right, "Corvane's UnCompress does not give the data back");
    row.Check(baseRight, "libdeflate does not give the data back");
    bench::AddRow(row);
  }
  {
    bench::Row row{measure, "zlib alone: uncompress into a malloc'd buffer of the known size", 0};
    // The stream's address and length are read once, outside the timing.
    const BYTE* stream = static_cast<const BYTE*>(V_ARRAY(packed.get())->pvData);
    const uLong streamSize = static_cast<uLong>(Count(*packed.get()));
    bench::Compare(row, product, [&] {
      uLongf size = n;
      const std::unique_ptr<BYTE[]> out(new BYTE[n]);
      baseRight = baseRight && uncompress(out.get(), &size, stream, streamSize) == Z_OK &&
                  size == n && memcmp(out.get(), data.data(), n) == 0;
    });
    row.Check(right, "Corvane's UnCompress does not give the data back");
    row.Check(baseRight, "zlib does not give the data back");
    bench::AddRow(row);
  }
}

// A gzip member of `size` zeros, made by zlib a megabyte at a time.
std::string ZerosMember(uint64_t size) {
  // chunk is 1 MiB of zeros used as input for every step; room is 64 KiB of output.
  std::vector<Bytef> chunk(1 << 20, 0), room(1 << 16);
  corvane::Deflater z;
  // Level 9, windowBits 31 for a gzip wrapper, memLevel 9.
  z.Started(deflateInit2(z.get(), 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY));
  std::string out;
  // The size is fed in 1 MiB steps: 1 GiB gives 1,024 steps, and only the last asks for Z_FINISH.
  for (uint64_t left = size; left;) {
    const uInt step = static_cast<uInt>(std::min<uint64_t>(left, chunk.size()));
    left -= step;
    z->next_in = chunk.data();
    z->avail_in = step;
    do {
      z->next_out = room.data();
      z->avail_out = static_cast<uInt>(room.size());
      deflate(z.get(), left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(room.data()), room.size() - z->avail_out);
    } while (z->avail_out == 0);
  }
  return out;
}

// What a forged length and a decompression bomb cost: the peak working set
// above the process before, an absolute figure, checked against 64 MB.
void BombRows() {
  ComPtr<IZLib2> zlib;
  CoCreateInstance(CLSID_ZLib, nullptr, CLSCTX_INPROC_SERVER, IID_IZLib2, zlib.put_void());
  // 1 MiB of pseudo-random bytes, which deflate cannot shrink.
  std::string noise(1 << 20, '\0');
  uint32_t x = 99;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  // 1 KiB more than the input gives room for the gzip header and trailer; the string is then cut
  // to the size libdeflate wrote.
  std::string forged(noise.size() + 1024, '\0');
  {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    forged.resize(
        libdeflate_gzip_compress(c, noise.data(), noise.size(), &forged[0], forged.size()));
    libdeflate_free_compressor(c);
    const uint32_t stated = 1000000000;
    // The last four bytes of a gzip member are its stated uncompressed length, least significant
    // byte first; here they state 10^9 while the data decodes to 1 MiB.
    for (int i = 0; i < 4; ++i)
      forged[forged.size() - 4 + i] = static_cast<char>(stated >> (8 * i));
  }
  // The 1 GiB member is made once and concatenated for the three-member and ten-member streams.
  const std::string member = ZerosMember(uint64_t{1} << 30);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += member;
  const struct {
    const char* measure;
    std::string stream;
    HRESULT expected;
  } cases[] = {
      {"ZLib UnCompressAs, a 1 MB gzip member that states 10^9 bytes as its length", forged,
       static_cast<HRESULT>(0x8003FFFD)},
      {"ZLib UnCompressAs, three gzip members of 1 GiB of zeros each (3 MB, 3 GiB: above the "
       "limit)",
       member + member + member, static_cast<HRESULT>(0x8003FFFB)},
      {"ZLib UnCompressAs, ten gzip members of 1 GiB of zeros each (10 MB, 10 GiB: above the "
       "limit)",
       ten, static_cast<HRESULT>(0x8003FFFB)},
  };
  for (const auto& c : cases) {
    bench::Row row{c.measure, "(absolute figure: peak memory above the process before)", 0};
    corvane::UniqueVariant source =
        ByteArrayVariant(reinterpret_cast<const BYTE*>(c.stream.data()), c.stream.size());
    // before is taken after the input VARIANT is built, so the input's own copy is not counted in
    // the peak.
    const SIZE_T before = CurrentMemory();
    corvane::UniqueVariant result;
    FILETIME created, ended, kernel, user, kernelAfter, userAfter;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const double start = Now();
    const HRESULT hr = zlib->UnCompressAs(*source.get(), zfGZip, otVariantByteArray, result.get());
    const double wall = Now() - start;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernelAfter, &userAfter);
    // Kernel plus user time of the whole process, before and after the call.
    const double processor =
        Seconds(kernelAfter) - Seconds(kernel) + Seconds(userAfter) - Seconds(user);
    const double peak = static_cast<double>(PeakMemory() - before) / 1048576.0;
    // The result and input are freed before the next case takes its own before reading.
    result.reset();
    source.reset();
    row.Check(hr == c.expected, "the stream did not fail as documented");
    row.Check(peak < 64, "the peak is 64 MB or more");
    char note[160];
    snprintf(note, sizeof note,
             "peak %.1f MB above the process before (target < 64 MB); refused in %.2f s "
             "(processor %.2f s)",
             peak, wall, processor);
    row.note = note;
    bench::AddRow(row);
  }
}

void CompressionRows() {
  BombRows();  // first: peaks need a process that has not yet been larger
  // 64 MiB.
  const size_t n = 64u << 20;
  const std::vector<BYTE> text = TextCorpus(n);
  CorpusRows("text (licences, dpkg status, manual page sources)", text, true);
  // The short strings are cut from the text corpus just built, so no second corpus is made.
  ShortStringRows(text);
  CorpusRows("binaries (Corvane.dll and the system's shared libraries)", BinaryCorpus(n), false);
  HighRatioRows("48 MB of a web server's access log", LogCorpus(48u << 20));
  HighRatioRows("48 MB of a sparse table (4 KB pages of zeros, 64 bytes of values each)",
                SparseCorpus(48u << 20));
}

// First of all groups: its peak-memory figures need a process that has not
// yet been larger.
const bool registered = bench::Register("zlib", CompressionRows, -1);

}  // namespace

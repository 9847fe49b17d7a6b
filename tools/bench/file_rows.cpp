// The rows of files of any size: ByteArray.FileDigest and ZLib's
// CompressFile and UnCompressFile on a 1 GiB file, each against the same
// work done by a direct caller of the library it uses, with the same
// buffer size: bcrypt's incremental SHA-256, zlib's streaming gzip deflate
// and inflate. Each row also gives the peak memory above the process before
// (checked against 16 MB) and both sides' processor time.
#include <windows.h>
#include <bcrypt.h>
#include <psapi.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Corvane.h"
#include "bench.h"
#include "client.h"
#include "compress/portable/zstream.h"
#include "frame/raii.h"
#include "support/file_tree.h"

using bench::CurrentMemory;
using bench::PeakMemory;
using corvane::ComPtr;
using corvane::UniqueHandle;

namespace {

// Used for every read and write step in the baselines and for the log writer's step size.
constexpr DWORD kStep = 1024 * 1024;  // the product's buffer size
// The size WriteLogText writes and UnCompressFile must report back.
constexpr uint64_t kFileSize = uint64_t{1} << 30;

// Kernel plus user time of the whole process so far; the difference around a call gives that
// call's processor time.
double ProcessorSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

// 1 GiB of log lines, written in steps.
bool WriteLogText(const std::wstring& path) {
  UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file.valid()) return false;
  std::string step;
  uint32_t x = 12345;
  uint64_t written = 0;
  char line[160];
  while (written < kFileSize) {
    step.clear();
    // Lines are added until the step holds at least kStep bytes, so a step is slightly larger than
    // 1 MiB.
    while (step.size() < kStep) {
      x = x * 1103515245u + 12345u;
      snprintf(line, sizeof line,
               "2026-12-15 10:%02u:%02u INFO request %u GET /api/items/%u 200 %u ms user=%04x\n",
               (x >> 8) % 60, (x >> 14) % 60, x >> 12, (x >> 20) % 997, (x >> 4) % 300,
               (x >> 16) & 0xFFF);
      step += line;
    }
    // Writes only up to kFileSize, so the file is exactly 1 GiB and the final write cuts its last
    // line.
    const DWORD n = static_cast<DWORD>(std::min<uint64_t>(step.size(), kFileSize - written));
    DWORD done = 0;
    if (!WriteFile(file.get(), step.data(), n, &done, nullptr) || done != n) return false;
    written += n;
  }
  return true;
}

uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A missing file reads as size 0, which the size row's SizeOf(gz) > 0 check rejects.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The baseline of the digest row: bcrypt's incremental SHA-256 over 1 MiB
// reads.
std::string DirectSha256(const std::wstring& path) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0);
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  std::vector<BYTE> buffer(kStep);
  DWORD read = 0;
  // Ends at end of file (read is 0) or on a failed read; the raw 32-byte digest is what
  // FileDigest's bytes are compared with.
  while (ReadFile(file.get(), buffer.data(), kStep, &read, nullptr) && read) {
    BCryptHashData(hash, buffer.data(), read, 0);
  }
  BYTE digest[32];
  BCryptFinishHash(hash, digest, sizeof digest, 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(provider, 0);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// The baselines of the zlib rows: zlib's streaming deflate (gzip, level 6)
// or inflate from one file into another, 1 MiB reads and writes.
bool DirectZLib(const std::wstring& from, const std::wstring& to, bool compress) {
  UniqueHandle in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  UniqueHandle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!in.valid() || !out.valid()) return false;
  std::vector<BYTE> input(kStep), output(kStep);
  z_stream z{};
  // windowBits 31 writes or expects a gzip wrapper; compression uses level 6 and memLevel 8.
  const int init =
      compress ? deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) : inflateInit2(&z, 31);
  if (init != Z_OK) return false;
  int ret = Z_OK;
  DWORD read = 0, done = 0;
  while (ret != Z_STREAM_END) {
    // Reads only once the input is used up, and read keeps its count, so read 0 means end of file
    // was reached.
    if (z.avail_in == 0) {
      if (!ReadFile(in.get(), input.data(), kStep, &read, nullptr)) break;
      z.next_in = input.data();
      z.avail_in = read;
    }
    // After end of file, compression calls deflate with Z_FINISH on each pass until it returns
    // Z_STREAM_END.
    const int flush = compress && read == 0 ? Z_FINISH : Z_NO_FLUSH;
    // While output fills all of kStep there may be more pending, so each step is drained before
    // reading again.
    do {
      z.next_out = output.data();
      z.avail_out = kStep;
      ret = compress ? deflate(&z, flush) : inflate(&z, Z_NO_FLUSH);
      WriteFile(out.get(), output.data(), kStep - z.avail_out, &done, nullptr);
    } while (z.avail_out == 0);
    // Inflating stops on an error, or when the input has ended before the stream has.
    if (!compress && (ret < 0 || (read == 0 && ret != Z_STREAM_END))) break;
  }
  compress ? deflateEnd(&z) : inflateEnd(&z);
  // True only when the stream reached its end.
  return ret == Z_STREAM_END;
}

// Runs one row: the product and the baseline alternately, the peak memory
// of one product run above the process before, both sides' processor time.
void TimedRow(bench::Row row, const std::function<bool()>& product,
              const std::function<bool()>& baseline, int runs) {
  // One product run comes first and outside the timing, so its peak above the working set before
  // is the row's memory figure; its result also feeds productOk.
  const SIZE_T before = CurrentMemory();
  bool productOk = product();
  const double peak = static_cast<double>(PeakMemory() - before) / 1048576.0;
  bool baselineOk = true;
  double productCpu = 0, baselineCpu = 0;
  bench::Compare(
      row,
      [&] {
        const double t = ProcessorSeconds();
        // product() is called before the flag, so it still runs after an earlier failure.
        productOk = product() && productOk;
        productCpu += ProcessorSeconds() - t;
      },
      [&] {
        const double t = ProcessorSeconds();
        baselineOk = baseline() && baselineOk;
        baselineCpu += ProcessorSeconds() - t;
      },
      runs);
  row.Check(productOk, "the product's result differs from the baseline's");
  row.Check(baselineOk, "the baseline failed");
  row.Check(peak < 16, "the product's peak memory is 16 MB or more above the process before");
  char note[200];
  snprintf(note, sizeof note,
           "%.0f MB/s; processor %.2f s per run (baseline %.2f s); peak %.1f MB above the "
           "process before (target < 16 MB)",
           1024.0 / row.productSeconds, productCpu / (runs + 1), baselineCpu / (runs + 1), peak);
  row.note = note;
  bench::AddRow(row);
}

void FileRows() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id in the folder name keeps runs of different processes apart.
  const std::wstring folder =
      std::wstring(temp) + L"corvane-bench-files-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring text = folder + L"\\app.log", gz = folder + L"\\app.log.gz",
                     base = folder + L"\\base.gz", back = folder + L"\\back.log",
                     baseBack = folder + L"\\base.log";
  // Without the 1 GiB input no row can run, so the group ends here.
  if (!WriteLogText(text)) {
    std::printf("files: could not write 1 GiB into %ls\n", folder.c_str());
    return;
  }
  const int runs = bench::kRuns;
  ComPtr<IByteArray3> bytes = bench::Create<IByteArray3>(CLSID_ByteArray, IID_IByteArray3);
  ComPtr<IZLib3> zlib = bench::Create<IZLib3>(CLSID_ZLib, IID_IZLib3);
  corvane::UniqueBstr textName(SysAllocString(text.c_str())), gzName(SysAllocString(gz.c_str())),
      backName(SysAllocString(back.c_str()));
  // The bcrypt digest is computed once, and both sides compare each run against it.
  const std::string expected = DirectSha256(text);

  TimedRow(
      bench::Row{"ByteArray.FileDigest SHA-256 of a 1 GiB file",
                 "bcrypt's incremental SHA-256 called directly, 1 MiB reads", 0.9},
      [&] {
        VARIANT algorithm;
        V_VT(&algorithm) = VT_I4;
        V_I4(&algorithm) = 3;  // daSHA256
        ComPtr<IByteArray2> digest;
        // FileDigest returns a ByteArray object; its bytes are read with an empty VARIANT as the
        // first argument and compared with the bcrypt digest.
        if (FAILED(bytes->FileDigest(textName.get(), algorithm, digest.put()))) return false;
        corvane::UniqueVariant value;
        VARIANT whole;
        VariantInit(&whole);
        digest->get_ByteArray(whole, value.get());
        return bench::BytesOf(*value.get()) == expected;
      },
      [&] { return DirectSha256(text) == expected; }, runs);

  TimedRow(
      bench::Row{"ZLib.CompressFile gzip, level 6, 1 GiB of log text, file to file",
                 "zlib's streaming gzip deflate at level 6 called directly, 1 MiB steps", 0.9},
      [&] {
        double size = 0;
        return SUCCEEDED(zlib->CompressFile(textName.get(), gzName.get(), 1, 6, &size)) &&
               size == double(SizeOf(gz));
      },
      [&] { return DirectZLib(text, base, true); }, runs);
  // Printed after the timed runs, so both sizes are those of the last runs' outputs.
  std::printf("files: CompressFile wrote %llu bytes, zlib directly %llu\n",
              static_cast<unsigned long long>(SizeOf(gz)),
              static_cast<unsigned long long>(SizeOf(base)));
  bench::Row sizeRow{"ZLib.CompressFile gzip size of 1 GiB of log text",
                     "(check: no larger than zlib's own stream at the same level)", 0};
  // SizeOf(gz) > 0 keeps a missing or empty file from passing as no larger.
  sizeRow.Check(SizeOf(gz) <= SizeOf(base) && SizeOf(gz) > 0, "the gzip file is larger");
  sizeRow.note = std::to_string(SizeOf(gz)) + " bytes, zlib " + std::to_string(SizeOf(base));
  bench::AddRow(sizeRow);

  TimedRow(
      bench::Row{"ZLib.UnCompressFile of that gzip file, file to file",
                 "zlib's streaming gzip inflate called directly, 1 MiB steps", 0.9},
      [&] {
        double size = 0;
        // The reported size must be exactly the 1 GiB written.
        return SUCCEEDED(zlib->UnCompressFile(gzName.get(), backName.get(), 1, &size)) &&
               size == double(kFileSize);
      },
      [&] { return DirectZLib(base, baseBack, false); }, runs);
  corvane::test::RemoveTree(folder);
}

// Before the other groups: peak memory needs a process that has not yet
// been larger.
const bool registered = bench::Register("files", FileRows, -2);

}  // namespace

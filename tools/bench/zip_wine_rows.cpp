// The ZipArchive rows against Info-ZIP's unzip.exe and zip.exe built for
// Windows, run under the same Wine as Corvane: the comparison on the same
// system layer. ./dev bench builds them into its build folder and names the
// folder in CORVANE_BENCH_INFOZIP; where they could not be built the rows
// say why instead of their figures.
//
// Both sides start a new Windows process for every run and wait for its end:
// Info-ZIP's programs, and corvzipjob.exe (zipjob/zipjob.cpp, built beside
// this program), which does the one job through the registered ZipArchive
// (its process start-up, COM start-up and the object's creation in its time,
// as Info-ZIP's start-up is in Info-ZIP's). Each side's standard output and
// error go to a file of its own.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Corvane.h"
#include "bench.h"
#include "client.h"
#include "frame/raii.h"
#include "zip_corpus.h"

namespace {

using namespace bench;

// Info-ZIP's Windows programs, or why they are not there.
struct InfoZip {
  std::wstring unzip, zip;
  std::string about;  // how they were built
  std::string why;    // not empty: not available, for this reason
};

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

InfoZip FindInfoZip() {
  InfoZip tools;
  wchar_t folder[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"CORVANE_BENCH_INFOZIP", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    tools.why = "CORVANE_BENCH_INFOZIP does not name their folder (./dev bench does)";
    return tools;
  }
  const std::wstring at(folder);
  tools.unzip = at + L"\\unzip.exe";
  tools.zip = at + L"\\zip.exe";
  if (GetFileAttributesW(tools.unzip.c_str()) == INVALID_FILE_ATTRIBUTES ||
      GetFileAttributesW(tools.zip.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const std::string reason = Trimmed(ReadAll(at + L"\\not-available.txt"));
    tools.why = reason == "<missing>"
                    ? "unzip.exe and zip.exe are not built (./dev bench --x64 zip)"
                    : reason;
    return tools;
  }
  tools.about = Trimmed(ReadAll(at + L"\\about.txt"));
  return tools;
}

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// A Windows program run to its end in folder (this process's current one
// when empty), its standard output written to output and its standard error
// to output + ".errors" (where Wine's own messages about the process go
// too): its exit code, or -1 when it could not start or ran for ten minutes.
long RunWindows(std::wstring line, const std::wstring& output, const std::wstring& folder = L"") {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const corvane::UniqueHandle out(CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                              &inherited, CREATE_ALWAYS, 0, nullptr));
  const corvane::UniqueHandle errors(CreateFileW((output + L".errors").c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                                                 nullptr));
  if (!out || !errors) return -1;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = out.get();
  start.hStdError = errors.get();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &start, &process))
    return -1;
  const corvane::UniqueHandle thread(process.hThread), child(process.hProcess);
  if (WaitForSingleObject(child.get(), 600000) != WAIT_OBJECT_0) {
    TerminateProcess(child.get(), 1);
    return -1;
  }
  AddChildProcessorSeconds(child.get());
  DWORD code = 0;
  GetExitCodeProcess(child.get(), &code);
  return static_cast<long>(static_cast<LONG>(code));
}

// corvzipjob.exe, in this program's folder.
std::wstring JobProgram() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring self(path, n < MAX_PATH ? n : 0);
  return self.substr(0, self.find_last_of(L'\\') + 1) + L"corvzipjob.exe";
}

const char* const kProduct =
    ", a new process per run (corvzipjob.exe: process, COM and object start-up "
    "included)";
const char* const kBaseline =
    " (Info-ZIP built for Windows, a new process per run under the same Wine, start-up "
    "included)";

// The medians of both sides, for the table.
std::string Medians(const Row& row) {
  char text[96];
  std::snprintf(text, sizeof text, "medians: Corvane %.0f ms, Info-ZIP %.0f ms",
                1e3 * row.productSeconds, 1e3 * row.baselineSeconds);
  return text;
}

void NotAvailable(const ZipSetup& s, const std::string& why) {
  for (const char* measure : {"ZipArchive Open + Name and Size of every entry, ",
                              "ZipArchive Open + ExtractAll (overwrite), ",
                              "ZipArchive Create + AddFolder (recursive) + Close, "}) {
    Row row{measure + s.what + kProduct, std::string("Info-ZIP built for Windows"), 0};
    row.note = "not available: " + why;
    AddRow(row);
  }
}

}  // namespace

namespace bench {

void InfoZipWindowsRows(const ZipSetup& s) {
  static const InfoZip tools = FindInfoZip();
  if (!tools.why.empty()) return NotAvailable(s, tools.why);
  const std::wstring self = Quoted(JobProgram()) + L" ";
  const std::wstring work = Windows(s.root);
  const std::wstring productText = work + L"\\corvane-output.txt";
  const std::wstring baseText = work + L"\\infozip-output.txt";
  const long expected = static_cast<long>(s.corpus.files.size());
  auto zip = Create<IZipArchive>(CLSID_ZipArchive, IID_IZipArchive);
  const double target = 1 / 1.1;

  // Once a run: how the builds are made, and what starting a process costs
  // each side.
  static bool first = true;
  if (first) {
    first = false;
    std::printf("  Info-ZIP for Windows: %s\n", tools.about.c_str());
    Row row{
        "Start-up alone: corvzipjob.exe start (process, COM start-up, the object "
        "created, nothing done)",
        std::string("unzip.exe -v (prints its version and options)") + kBaseline, 0};
    long status = 0, version = 0;
    Compare(
        row, [&] { status = RunWindows(self + L"start", productText); },
        [&] { version = RunWindows(Quoted(tools.unzip) + L" -v", baseText); });
    row.Check(status == 0, "the job process could not create the object");
    row.Check(version == 0, "unzip.exe -v failed");
    row.note = Medians(row);
    AddRow(row);
  }

  {
    Row row{"ZipArchive Open + Name and Size of every entry, names to a file, " + s.what + kProduct,
            std::string("unzip.exe -Z1 to a file") + kBaseline, target};
    long listed = 0, status = 0;
    Compare(
        row, [&] { listed = RunWindows(self + L"list " + Quoted(s.made), productText); },
        [&] { status = RunWindows(Quoted(tools.unzip) + L" -Z1 " + Quoted(s.made), baseText); });
    const std::vector<std::string> names = Names(ReadAll(baseText));
    row.Check(listed == expected, "ZipArchive did not list every file");
    row.Check(status == 0 && Files(names) == static_cast<size_t>(expected),
              "unzip.exe did not list every file");
    row.Check(Names(ReadAll(productText)) == names, "the two listings differ");
    row.note = Medians(row);
    AddRow(row);
  }
  {
    Row row{"ZipArchive Open + ExtractAll (overwrite), " + s.what + kProduct,
            std::string("unzip.exe -q -o -d") + kBaseline, target};
    const std::wstring productOut = work + L"\\out-corvane", baseOut = work + L"\\out-unzip";
    long written = 0, status = 0;
    Compare(
        row,
        [&] {
          written = RunWindows(self + L"extract " + Quoted(s.made) + L" " + Quoted(productOut),
                               productText);
        },
        [&] {
          status = RunWindows(
              Quoted(tools.unzip) + L" -q -o " + Quoted(s.made) + L" -d " + Quoted(baseOut),
              baseText);
        });
    row.Check(written == expected, "ZipArchive did not write every file");
    row.Check(status == 0, "unzip.exe failed");
    row.Check(SameTree(s.corpus, productOut), "ZipArchive's tree differs from the source");
    row.Check(SameTree(s.corpus, baseOut), "unzip.exe's tree differs from the source");
    RemoveTree(productOut);
    RemoveTree(baseOut);
    row.note = Medians(row);
    AddRow(row);
  }
  {
    Row row{"ZipArchive Create + AddFolder (recursive) + Close, " + s.what + kProduct,
            std::string("zip.exe -q -r, default level, in the folder") + kBaseline, target};
    const std::wstring productMade = work + L"\\made-by-corvane.zip";
    const std::wstring baseMade = work + L"\\made-by-zip-exe.zip";
    long added = 0, status = 0;
    Compare(
        row,
        [&] {
          added =
              RunWindows(self + L"create " + Quoted(productMade) + L" " + Quoted(s.corpus.folder),
                         productText);
        },
        [&] {
          DeleteFileW(baseMade.c_str());  // zip.exe would update it
          status = RunWindows(Quoted(tools.zip) + L" -q -r " + Quoted(baseMade) + L" .", baseText,
                              s.corpus.folder);
        });
    row.Check(added == expected, "ZipArchive did not add every file");
    row.Check(status == 0, "zip.exe failed");
    // Each archive is read by the other side: unzip.exe tests Corvane's, and
    // ZipArchive counts the files in zip.exe's.
    row.Check(RunWindows(Quoted(tools.unzip) + L" -tq " + Quoted(productMade), baseText) == 0 &&
                  ReadAll(baseText).find("No errors detected") != std::string::npos,
              "unzip.exe -t refuses Corvane's archive");
    row.Check(FilesIn(zip.get(), productMade) == expected, "Corvane's archive lacks files");
    row.Check(FilesIn(zip.get(), baseMade) == expected, "zip.exe's archive lacks files");
    DeleteFileW(baseMade.c_str());
    row.note = Medians(row);
    AddRow(row);
  }
}

}  // namespace bench

// The ZipArchive rows: listing, extraction and creation against Info-ZIP
// `unzip` and `zip` on the same files. The Info-ZIP side is the native Linux
// program, started from this Wine process for every run (its start-up is
// part of its time). Two corpora are made at bench time under Z:\tmp, so both
// sides see the same Unix paths: 2,000 files of 1-8 KB of text in 20
// folders, and one file of 48 MB. Every row checks both sides' outputs: the
// listed count, the extracted tree against the source, the made archive's
// entries read back by the other side's tool.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Corvane.h"
#include "bench.h"
#include "client.h"
#include "frame/raii.h"

namespace {

std::string ReadAll(const std::wstring& path) {
  std::string out;
  corvane::UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return "<missing>";
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
  return out;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  corvane::UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  if (file)
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The Windows path of a Unix path under Z:.
std::wstring Windows(const std::string& unixPath) {
  std::wstring path = L"Z:" + Wide(unixPath);
  for (wchar_t& ch : path)
    if (ch == L'/') ch = L'\\';
  return path;
}

// This run's own folder under /tmp, made new: Wine numbers processes per
// Wine session, so benches in two prefixes can share a process id.
const std::string& WorkRoot() {
  static const std::string root = [] {
    const std::string stem = "/tmp/corvbench-zip-" + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned attempt = 0;; ++attempt) {
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      const std::string name = stem + std::to_string(now.QuadPart % 1000000007 + attempt);
      // Any other failure shows in the rows' checks.
      if (CreateDirectoryW(Windows(name).c_str(), nullptr) ||
          GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
        return name;
    }
  }();
  return root;
}

// A Linux command line run by /bin/sh to its end; what it printed. Wine
// gives no handle to wait on for a Linux child, nor ends a pipe with it, so
// the shell makes a file when the command has ended, which is waited for.
std::string RunNative(const std::string& command) {
  const std::string& folder = WorkRoot();
  const std::string output = folder + "/tool-output.txt", done = folder + "/tool-done";
  const std::wstring doneFile = Windows(done);
  DeleteFileW(doneFile.c_str());
  std::wstring line =
      Wide("Z:\\bin\\sh -c \"" + command + " >" + output + " 2>&1; : >" + done + "\"");
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &process))
    return "<not started>";
  const corvane::UniqueHandle thread(process.hThread), child(process.hProcess);
  // A shell that never ends its command is given ten minutes.
  const ULONGLONG deadline = GetTickCount64() + 600000;
  while (GetFileAttributesW(doneFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount64() > deadline) return "<did not end>";
    SwitchToThread();
  }
  return ReadAll(Windows(output));
}

// The names in a listing of one name a line that are not folders (no '/'
// at the end).
size_t Files(const std::string& listing) {
  size_t files = 0;
  for (size_t at = 0, end; at < listing.size(); at = end + 1) {
    end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    if (end > at && listing[end - 1] != '/') ++files;
  }
  return files;
}

corvane::UniqueBstr Bstr(const std::wstring& s) {
  return corvane::UniqueBstr(SysAllocString(s.c_str()));
}

struct Corpus {
  std::wstring folder;                // Windows path of the folder to archive
  std::vector<std::wstring> files;    // relative to folder, '\\' between folders
  std::vector<std::string> contents;  // of each file
};

// zip of a folder's tree, names relative to it: the child does not take
// this process's current folder, so a shell changes into it first.
std::string ZipFolder(const std::string& folder, const std::string& archive) {
  return "cd " + folder + " && zip -q -r " + archive + " .";
}

// Text of the licences and dpkg's status file, repeated to n bytes.
std::string Text(size_t n) {
  std::string seed = ReadAll(L"Z:\\var\\lib\\dpkg\\status");
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(L"Z:\\usr\\share\\common-licenses\\*", &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        seed += ReadAll(std::wstring(L"Z:\\usr\\share\\common-licenses\\") + found.cFileName);
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  std::string text;
  text.reserve(n);
  while (text.size() < n) text.append(seed, 0, std::min(seed.size(), n - text.size()));
  return text;
}

Corpus SmallFiles(const std::string& root) {
  Corpus c{Windows(root + "/small"), {}, {}};
  CreateDirectoryW(c.folder.c_str(), nullptr);
  const std::string text = Text(1 << 20);
  uint32_t x = 2026;
  for (int i = 0; i < 2000; ++i) {
    const std::wstring sub = L"d" + std::to_wstring(i / 100);
    if (i % 100 == 0) CreateDirectoryW((c.folder + L"\\" + sub).c_str(), nullptr);
    x = x * 1103515245u + 12345u;
    const size_t size = 1024 + (x >> 8) % 7168;
    x = x * 1103515245u + 12345u;
    const size_t at = (x >> 4) % (text.size() - size);
    c.files.push_back(sub + L"\\f" + std::to_wstring(i) + L".txt");
    c.contents.push_back(text.substr(at, size));
    WriteAll(c.folder + L"\\" + c.files.back(), c.contents.back());
  }
  return c;
}

Corpus LargeFile(const std::string& root) {
  Corpus c{Windows(root + "/large"), {L"big.txt"}, {Text(48 << 20)}};
  CreateDirectoryW(c.folder.c_str(), nullptr);
  WriteAll(c.folder + L"\\big.txt", c.contents[0]);
  return c;
}

// Every file of the corpus is under folder with the same contents.
bool SameTree(const Corpus& c, const std::wstring& folder) {
  for (size_t i = 0; i < c.files.size(); ++i) {
    if (ReadAll(folder + L"\\" + c.files[i]) != c.contents[i]) return false;
  }
  return true;
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

// The number of files (not folders) in an archive, through ZipArchive,
// reading the name, size and kind of every entry.
long FilesIn(IZipArchive* zip, const std::wstring& archive) {
  if (FAILED(zip->Open(Bstr(archive).get()))) return -1;
  long count = 0, files = 0;
  zip->get_Count(&count);
  for (long i = 1; i <= count; ++i) {
    corvane::ComPtr<IZipEntry> entry;
    VARIANT index;
    V_VT(&index) = VT_I4;
    V_I4(&index) = i;
    zip->get_Item(index, entry.put());
    if (!entry) return -1;
    corvane::UniqueBstr name;
    double size = 0;
    VARIANT_BOOL folder = VARIANT_FALSE;
    entry->get_Name(name.put());
    entry->get_Size(&size);
    entry->get_IsFolder(&folder);
    if (!folder) ++files;
  }
  zip->Close();
  return files;
}

void CorpusRows(const char* what, const Corpus& c, const std::string& root,
                const std::string& unixFolder) {
  const std::wstring work = Windows(root);
  const std::wstring made = work + L"\\made-by-zip.zip";
  const std::string unixMade = root + "/made-by-zip.zip";
  // The archive both sides read: made by zip, default level.
  DeleteFileW(made.c_str());
  RunNative(ZipFolder(unixFolder, unixMade));
  auto zip = bench::Create<IZipArchive>(CLSID_ZipArchive, IID_IZipArchive);
  const long expected = static_cast<long>(c.files.size());
  const std::string label =
      std::string(" (Info-ZIP, native Linux process run by /bin/sh from Wine, start-up included)");

  {
    bench::Row row{std::string("ZipArchive Open + Name and Size of every entry, ") + what,
                   "unzip -Z1 into a file" + label, 1 / 1.1};
    long listed = 0;
    size_t lines = 0;
    bench::Compare(
        row, [&] { listed = FilesIn(zip.get(), made); },
        [&] { lines = Files(RunNative("unzip -Z1 " + unixMade)); });
    row.Check(listed == expected, "ZipArchive did not list every file");
    row.Check(lines == static_cast<size_t>(expected), "unzip did not list every file");
    bench::AddRow(row);
  }
  {
    bench::Row row{std::string("ZipArchive Open + ExtractAll (overwrite), ") + what,
                   "unzip -q -o -d" + label, 1 / 1.1};
    const std::wstring productOut = work + L"\\out-corvane", baseOut = work + L"\\out-unzip";
    const std::string unixBaseOut = root + "/out-unzip";
    bench::Compare(
        row,
        [&] {
          zip->Open(Bstr(made).get());
          long written = 0;
          zip->ExtractAll(Bstr(productOut).get(), VARIANT_TRUE, &written);
          zip->Close();
        },
        [&] { RunNative("unzip -q -o " + unixMade + " -d " + unixBaseOut); });
    row.Check(SameTree(c, productOut), "ZipArchive's tree differs from the source");
    row.Check(SameTree(c, baseOut), "unzip's tree differs from the source");
    RemoveTree(productOut);
    RemoveTree(baseOut);
    bench::AddRow(row);
  }
  {
    bench::Row row{std::string("ZipArchive Create + AddFolder (recursive) + Close, ") + what,
                   "zip -q -r, default level" + label, 0};
    const std::wstring productMade = work + L"\\made-by-corvane.zip";
    const std::wstring baseMade = work + L"\\made-again-by-zip.zip";
    const std::string unixBaseMade = root + "/made-again-by-zip.zip";
    const corvane::UniqueBstr topName(SysAllocString(L""));  // the files at the top
    bench::Compare(
        row,
        [&] {
          zip->Create(Bstr(productMade).get());
          VARIANT top, none, recursive;
          V_VT(&top) = VT_BSTR;
          V_BSTR(&top) = topName.get();
          V_VT(&none) = VT_ERROR;
          V_ERROR(&none) = DISP_E_PARAMNOTFOUND;
          V_VT(&recursive) = VT_BOOL;
          V_BOOL(&recursive) = VARIANT_TRUE;
          long added = 0;
          zip->AddFolder(Bstr(c.folder).get(), top, recursive, none, &added);
          zip->Close();
        },
        [&] {
          DeleteFileW(baseMade.c_str());
          RunNative(ZipFolder(unixFolder, unixBaseMade));
        });
    // Each archive is read by the other side: unzip tests Corvane's, and
    // ZipArchive counts the files in zip's.
    const std::string unixProductMade = root + "/made-by-corvane.zip";
    row.Check(RunNative("unzip -tq " + unixProductMade).find("No errors detected") == 0,
              "unzip -t refuses Corvane's archive");
    row.Check(FilesIn(zip.get(), productMade) == expected, "Corvane's archive lacks files");
    row.Check(FilesIn(zip.get(), baseMade) == expected, "zip's archive lacks files");
    bench::AddRow(row);
  }
}

void ZipRows() {
  const std::string& root = WorkRoot();
  const std::wstring work = Windows(root);
  CorpusRows("2000 files of 1-8 KB of text in 20 folders", SmallFiles(root), root, root + "/small");
  RemoveTree(work + L"\\small");
  CorpusRows("one file of 48 MB of text", LargeFile(root), root, root + "/large");
  RemoveTree(work);
}

const bool registered = bench::Register("zip", ZipRows);

}  // namespace

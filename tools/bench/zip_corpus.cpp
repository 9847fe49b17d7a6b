/*
 * Builds the test corpora for zip benchmarks on disk and drives an IZipArchive through single
 * operations. Unix-style paths are turned into drive paths by Windows(): a path under
 * $WINEPREFIX/drive_c maps to C:, and any other path maps to Z:. SmallFiles and LargeFile write
 * slices of text gathered from files under Z:. Each of them keeps every file's relative name and
 * contents in a Corpus, so SameTree can later read an extracted tree back against them. FilesIn,
 * ExtractAllTo and AddFolderAtTop each open or create the archive, do one thing, close it, and
 * return -1 on failure.
 */
#include "zip_corpus.h"

#include <oleauto.h>

#include <algorithm>

#include "client.h"
#include "frame/raii.h"

namespace bench {

namespace {

void WriteAll(const std::wstring& path, const std::string& bytes) {
  // When the file cannot be created, nothing is written and the caller is not told.
  corvane::UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  if (file)
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string Utf8(const wchar_t* s) {
  // With -1 as the length, the count includes the terminator, so n <= 1 means empty text or a
  // failed call. The second call writes the terminator too, which pop_back then removes.
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, &out[0], n, nullptr, nullptr);
  out.pop_back();
  return out;
}

// Text of the licences and dpkg's status file, repeated to n bytes.
std::string Text(size_t n) {
  // ReadAll returns "<missing>" for an absent file, so seed is never empty and the filling loop
  // below always ends.
  std::string seed = ReadAll(L"Z:\\var\\lib\\dpkg\\status");
  WIN32_FIND_DATAW found;
  const corvane::UniqueSearch search(FindFirstFileW(L"Z:\\usr\\share\\common-licenses\\*", &found));
  if (search.valid()) {
    do {
      // Entries that are folders are skipped; only files add to the seed.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        seed += ReadAll(std::wstring(L"Z:\\usr\\share\\common-licenses\\") + found.cFileName);
    } while (FindNextFileW(search.get(), &found));
  }
  std::string text;
  // Reserves n once; whole seeds are appended, then only the part still missing, so the result is
  // exactly n bytes.
  text.reserve(n);
  while (text.size() < n) text.append(seed, 0, std::min(seed.size(), n - text.size()));
  return text;
}

}  // namespace

corvane::UniqueBstr Bstr(const std::wstring& s) {
  return corvane::UniqueBstr(SysAllocString(s.c_str()));
}

std::string ReadAll(const std::wstring& path) {
  std::string out;
  corvane::UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // A file that cannot be opened reads as the text "<missing>", not as empty.
  if (!file) return "<missing>";
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
  return out;
}

// Widens one unit per char by value, so ASCII stays as it is.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string DriveC() {
  char prefix[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
  // Empty unless WINEPREFIX is set, fits in MAX_PATH and starts with '/'.
  if (n == 0 || n >= MAX_PATH || prefix[0] != '/') return {};
  return std::string(prefix) + "/drive_c";
}

// Example: with prefix /p, "/p/drive_c/x/y" becomes "C:\x\y" and "/tmp/z" becomes "Z:\tmp\z".
std::wstring Windows(const std::string& unixPath) {
  static const std::string driveC = DriveC();
  // The comparison includes the trailing slash, so "/p/drive_cx" does not count as on C:; driveC
  // is computed once per process.
  const bool onC = !driveC.empty() && unixPath.compare(0, driveC.size() + 1, driveC + "/") == 0;
  std::wstring path = onC ? L"C:" + Wide(unixPath.substr(driveC.size())) : L"Z:" + Wide(unixPath);
  for (wchar_t& ch : path)
    if (ch == L'/') ch = L'\\';
  return path;
}

std::string NewFolder(const std::string& prefix) {
  const std::string base = prefix + std::to_string(GetCurrentProcessId()) + "-";
  // Candidate names are prefix, process id, '-' and a counter that starts at the tick count modulo
  // 1,000,000. The counter steps past existing folders. After any other error, or 1000 tries, the
  // result is an empty string.
  for (ULONGLONG n = GetTickCount64() % 1000000, tries = 0; tries < 1000; ++n, ++tries) {
    const std::string folder = base + std::to_string(n);
    if (CreateDirectoryW(Windows(folder).c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// Splits a listing at '\n', drops a trailing '\r' and empty lines, and sorts, so listings compare
// regardless of order and line-end style.
std::vector<std::string> Names(const std::string& listing) {
  std::vector<std::string> names;
  for (size_t at = 0, end; at < listing.size(); at = end + 1) {
    end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string name = listing.substr(at, end - at);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

size_t Files(const std::vector<std::string>& names) {
  // A name ending in '/' is a folder; n.back() relies on the names being non-empty, which Names
  // guarantees.
  return static_cast<size_t>(std::count_if(names.begin(), names.end(),
                                           [](const std::string& n) { return n.back() != '/'; }));
}

// 2000 files in folders d0 to d19, 100 each, every one a slice of 1 MB of text at a position and
// size drawn from a generator seeded with 2026.
Corpus SmallFiles(const std::string& root) {
  Corpus c{Windows(root + "/small"), {}, {}};
  CreateDirectoryW(c.folder.c_str(), nullptr);
  const std::string text = Text(1 << 20);
  uint32_t x = 2026;
  for (int i = 0; i < 2000; ++i) {
    const std::wstring sub = L"d" + std::to_wstring(i / 100);
    if (i % 100 == 0) CreateDirectoryW((c.folder + L"\\" + sub).c_str(), nullptr);
    x = x * 1103515245u + 12345u;
    // (x >> 8) % 7168 is 0 to 7167, so sizes run from 1024 to 8191 bytes.
    const size_t size = 1024 + (x >> 8) % 7168;
    x = x * 1103515245u + 12345u;
    // at is at most text.size() - size - 1, so the slice always lies wholly inside text.
    const size_t at = (x >> 4) % (text.size() - size);
    c.files.push_back(sub + L"\\f" + std::to_wstring(i) + L".txt");
    c.contents.push_back(text.substr(at, size));
    WriteAll(c.folder + L"\\" + c.files.back(), c.contents.back());
  }
  return c;
}

Corpus LargeFile(const std::string& root) {
  // One 48 MB file, whose text is built before the folder is made.
  Corpus c{Windows(root + "/large"), {L"big.txt"}, {Text(48 << 20)}};
  CreateDirectoryW(c.folder.c_str(), nullptr);
  WriteAll(c.folder + L"\\big.txt", c.contents[0]);
  return c;
}

// Passes only if every listed file reads back with exactly its recorded contents.
bool SameTree(const Corpus& c, const std::wstring& folder) {
  for (size_t i = 0; i < c.files.size(); ++i) {
    if (ReadAll(folder + L"\\" + c.files[i]) != c.contents[i]) return false;
  }
  return true;
}

long FilesIn(IZipArchive* zip, const std::wstring& archive, std::string* names) {
  if (FAILED(zip->Open(Bstr(archive).get()))) return -1;
  long count = 0, files = 0;
  zip->get_Count(&count);
  // Entries are indexed from 1 through Count; a missing entry ends the walk with -1.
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
    // Names are appended in UTF-8, one per line, ready for Names.
    if (names) *names += Utf8(name.get()) + "\n";
  }
  zip->Close();
  return files;
}

long ExtractAllTo(IZipArchive* zip, const std::wstring& archive, const std::wstring& folder) {
  if (FAILED(zip->Open(Bstr(archive).get()))) return -1;
  long written = -1;
  // written keeps -1 unless the call succeeds; the archive is closed either way.
  const HRESULT hr = zip->ExtractAll(Bstr(folder).get(), VARIANT_TRUE, &written);
  zip->Close();
  return SUCCEEDED(hr) ? written : -1;
}

long AddFolderAtTop(IZipArchive* zip, const std::wstring& archive, const std::wstring& folder) {
  if (FAILED(zip->Create(Bstr(archive).get()))) return -1;
  // An empty string as the name in the archive puts the folder's contents at the top level.
  const corvane::UniqueBstr topName(SysAllocString(L""));
  VARIANT top, none, recursive;
  V_VT(&top) = VT_BSTR;
  V_BSTR(&top) = topName.get();
  V_VT(&none) = VT_ERROR;
  // DISP_E_PARAMNOTFOUND in a VT_ERROR VARIANT is the usual way to mark an optional argument as
  // left out.
  V_ERROR(&none) = DISP_E_PARAMNOTFOUND;
  V_VT(&recursive) = VT_BOOL;
  V_BOOL(&recursive) = VARIANT_TRUE;
  long added = -1;
  const HRESULT hr = zip->AddFolder(Bstr(folder).get(), top, recursive, none, &added);
  // Close runs before either result is looked at, so the archive is finished even after a failed
  // AddFolder; a failure of either gives -1.
  if (FAILED(zip->Close()) || FAILED(hr)) return -1;
  return added;
}

}  // namespace bench

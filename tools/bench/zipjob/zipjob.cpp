// corvzipjob.exe: one ZipArchive job in a process of its own, for the zip
// rows that start a new process per run on both sides. It is a program of
// its own rather than the bench program with an option so that its start-up
// is that of a plain COM client (the system, COM and the object), not that of
// a large program with the bench's libraries.
//
// corvzipjob.exe list ARCHIVE: the name of every entry to standard output,
// one a line (UTF-8); exits with the number of files.
// corvzipjob.exe extract ARCHIVE FOLDER: every entry, overwriting; exits
// with the number of files written.
// corvzipjob.exe create ARCHIVE FOLDER: the folder's tree at the archive's
// top; exits with the number of files added.
// corvzipjob.exe start: the object created, nothing done; exits with 0.
// Any failure exits with -1.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "client.h"
#include "zip_corpus.h"

namespace {

int ZipJob(const std::vector<std::wstring>& args) {
  if (args.empty()) return -1;
  auto zip = bench::Create<IZipArchive>(CLSID_ZipArchive, IID_IZipArchive);
  if (!zip) return -1;
  if (args[0] == L"start" && args.size() == 1) return 0;
  if (args[0] == L"list" && args.size() == 2) {
    std::string names;
    const long files = bench::FilesIn(zip.get(), args[1], &names);
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), names.data(), static_cast<DWORD>(names.size()),
                   &written, nullptr))
      return -1;
    return files;
  }
  if (args[0] == L"extract" && args.size() == 3)
    return bench::ExtractAllTo(zip.get(), args[1], args[2]);
  if (args[0] == L"create" && args.size() == 3)
    return bench::AddFolderAtTop(zip.get(), args[1], args[2]);
  return -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return -1;
  const int code = ZipJob(std::vector<std::wstring>(argv + 1, argv + argc));
  CoUninitialize();
  return code;
}

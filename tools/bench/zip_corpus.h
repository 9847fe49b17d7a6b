// What the ZipArchive rows share: the corpora made at bench time (Wine and
// Linux programs see the same files, by their Windows and Unix paths), file
// and tree helpers, and ZipArchive's jobs as a client calls them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Corvane.h"
#include "frame/raii.h"
#include "support/file_tree.h"

namespace bench {

struct Corpus {
  std::wstring folder;                // Windows path of the folder to archive
  std::vector<std::wstring> files;    // relative to folder, '\\' between folders
  std::vector<std::string> contents;  // of each file
};

// A new folder whose Unix path begins with prefix, made for this run only:
// its Unix path, empty when none could be made. Wine's process ids repeat
// in every Wine prefix, so two benches running side by side would share a
// folder named after theirs.
std::string NewFolder(const std::string& prefix);

// 2,000 files of 1-8 KB of text in 20 folders, under root/small.
Corpus SmallFiles(const std::string& root);
// One file of 48 MB of text, under root/large.
Corpus LargeFile(const std::string& root);

// Every file of the corpus is under folder with the same contents.
bool SameTree(const Corpus& c, const std::wstring& folder);
using corvane::test::RemoveTree;

std::string ReadAll(const std::wstring& path);
std::wstring Wide(const std::string& s);
// The Unix path of the Wine prefix's drive C: (empty when WINEPREFIX does
// not name it).
std::string DriveC();
// The Windows path of a Unix path: on C: under DriveC(), on Z: (Wine's
// drive for the Linux root) elsewhere.
std::wstring Windows(const std::string& unixPath);

// The names of a listing of one name a line ("\n" or "\r\n"), sorted.
std::vector<std::string> Names(const std::string& listing);
// How many of those names are files (no '/' at the end).
size_t Files(const std::vector<std::string>& names);

corvane::UniqueBstr Bstr(const std::wstring& s);

// Opens the archive through ZipArchive and reads the name, size and kind of
// every entry: the number of files (not folders), -1 when it cannot be read.
// names, when given, gets every entry's name (UTF-8), one a line.
long FilesIn(IZipArchive* zip, const std::wstring& archive, std::string* names = nullptr);

// Open + ExtractAll (overwrite) + Close: the number of files written.
long ExtractAllTo(IZipArchive* zip, const std::wstring& archive, const std::wstring& folder);

// Create + AddFolder (recursive, the folder's contents at the top) + Close:
// the number of entries added.
long AddFolderAtTop(IZipArchive* zip, const std::wstring& archive, const std::wstring& folder);

// What the rows of one corpus work on: the corpus, and the archive of it
// that Linux `zip -r` made at the default level, which every listing and
// extraction row reads.
struct ZipSetup {
  std::string what;  // the corpus, as the rows name it
  Corpus corpus;
  std::string root;        // Unix path of the bench's folder
  std::string unixFolder;  // Unix path of corpus.folder
  std::string unixMade;    // Unix path of the archive
  std::wstring made;       // its Windows path
};

// The rows against Info-ZIP built for Windows, under the same Wine.
void InfoZipWindowsRows(const ZipSetup& s);

}  // namespace bench

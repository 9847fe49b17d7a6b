// The ZipArchive rows: listing, extraction and creation against Info-ZIP
// `unzip` and `zip` on the same files, with two baselines. Info-ZIP built
// for Windows runs under the same Wine as Corvane (zip_wine_rows.cpp): the
// comparison on the same system layer, which the target applies to. The
// native Linux programs run without Wine (this file): for information only,
// since every file Corvane creates, renames or dates goes through the Wine
// server where those programs call Linux directly. Two corpora are made at
// bench time on the Wine prefix's drive C: (zip_corpus.h). Every row checks both sides'
// outputs: the listed files, the extracted tree against the source, the made
// archive read back by the other side's tool.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "Corvane.h"
#include "bench.h"
#include "client.h"
#include "frame/raii.h"
#include "zip_corpus.h"

namespace {

using namespace bench;

// A Linux command line run by /bin/sh to its end; what it printed. Wine
// gives no handle to wait on for a Linux child, nor ends a pipe with it, so
// the shell makes a file in folder when the command has ended, which is
// waited for.
std::string RunNative(const std::string& folder, const std::string& command) {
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

// zip of a folder's tree, names relative to it: the child does not take
// this process's current folder, so a shell changes into it first.
std::string ZipFolder(const std::string& folder, const std::string& archive) {
  return "cd " + folder + " && zip -q -r " + archive + " .";
}

// The rows against the native Linux programs: no target, for information.
void NativeRows(const ZipSetup& s) {
  const std::wstring work = Windows(s.root);
  auto zip = bench::Create<IZipArchive>(CLSID_ZipArchive, IID_IZipArchive);
  const long expected = static_cast<long>(s.corpus.files.size());
  const std::string label =
      " (Info-ZIP, native Linux process without Wine, run by /bin/sh from Wine, start-up "
      "included)";
  const std::string why = "for information: no Wine on the baseline's side";

  {
    bench::Row row{"ZipArchive Open + Name and Size of every entry, in this process, " + s.what,
                   "unzip -Z1 into a file" + label, 0};
    long listed = 0;
    size_t files = 0;
    bench::Compare(
        row, [&] { listed = FilesIn(zip.get(), s.made); },
        [&] { files = Files(Names(RunNative(s.root, "unzip -Z1 " + s.unixMade))); });
    row.Check(listed == expected, "ZipArchive did not list every file");
    row.Check(files == static_cast<size_t>(expected), "unzip did not list every file");
    row.note = why;
    row.processorTime = false;  // the Linux processes are not counted
    bench::AddRow(row);
  }
  {
    bench::Row row{"ZipArchive Open + ExtractAll (overwrite), in this process, " + s.what,
                   "unzip -q -o -d" + label, 0};
    const std::wstring productOut = work + L"\\out-corvane", baseOut = work + L"\\out-unzip";
    const std::string unixBaseOut = s.root + "/out-unzip";
    bench::Compare(
        row, [&] { ExtractAllTo(zip.get(), s.made, productOut); },
        [&] { RunNative(s.root, "unzip -q -o " + s.unixMade + " -d " + unixBaseOut); });
    row.Check(SameTree(s.corpus, productOut), "ZipArchive's tree differs from the source");
    row.Check(SameTree(s.corpus, baseOut), "unzip's tree differs from the source");
    RemoveTree(productOut);
    RemoveTree(baseOut);
    row.note = why;
    row.processorTime = false;  // the Linux processes are not counted
    bench::AddRow(row);
  }
  {
    bench::Row row{"ZipArchive Create + AddFolder (recursive) + Close, in this process, " + s.what,
                   "zip -q -r, default level" + label, 0};
    const std::wstring productMade = work + L"\\made-by-corvane.zip";
    const std::wstring baseMade = work + L"\\made-again-by-zip.zip";
    const std::string unixBaseMade = s.root + "/made-again-by-zip.zip";
    bench::Compare(
        row, [&] { AddFolderAtTop(zip.get(), productMade, s.corpus.folder); },
        [&] {
          DeleteFileW(baseMade.c_str());
          RunNative(s.root, ZipFolder(s.unixFolder, unixBaseMade));
        });
    // Each archive is read by the other side: unzip tests Corvane's, and
    // ZipArchive counts the files in zip's.
    const std::string unixProductMade = s.root + "/made-by-corvane.zip";
    row.Check(RunNative(s.root, "unzip -tq " + unixProductMade).find("No errors detected") == 0,
              "unzip -t refuses Corvane's archive");
    row.Check(FilesIn(zip.get(), productMade) == expected, "Corvane's archive lacks files");
    row.Check(FilesIn(zip.get(), baseMade) == expected, "zip's archive lacks files");
    row.note = why;
    row.processorTime = false;  // the Linux processes are not counted
    bench::AddRow(row);
  }
}

void CorpusRows(const std::string& what, Corpus corpus, const std::string& root,
                const std::string& unixFolder) {
  ZipSetup s{what, std::move(corpus), root, unixFolder, root + "/made-by-zip.zip", {}};
  s.made = Windows(s.unixMade);
  DeleteFileW(s.made.c_str());
  RunNative(s.root, ZipFolder(s.unixFolder, s.unixMade));
  InfoZipWindowsRows(s);
  NativeRows(s);
}

void ZipRows() {
  // On C:, the Wine prefix's own drive, as a Windows program's files are:
  // on Z: every volume query (Info-ZIP's Windows build makes some for every
  // file) fails slowly, which Windows never does.
  const std::string drive = DriveC().empty() ? "/tmp" : DriveC();
  const std::string root = NewFolder(drive + "/corvbench-zip-");
  if (root.empty()) {
    std::printf("  no folder for the zip rows could be made under %s\n", drive.c_str());
    return;
  }
  const std::wstring work = Windows(root);
  CorpusRows("2000 files of 1-8 KB of text in 20 folders", SmallFiles(root), root, root + "/small");
  RemoveTree(work + L"\\small");
  CorpusRows("one file of 48 MB of text", LargeFile(root), root, root + "/large");
  RemoveTree(work);
}

const bool registered = bench::Register("zip", ZipRows);

}  // namespace

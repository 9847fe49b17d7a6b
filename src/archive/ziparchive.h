// The ZipArchive object: opens an archive and lists, reads and safely
// extracts its entries (zipextract.cpp), or creates one and adds files,
// folders and bytes to it (zipadd.cpp). One archive at a time; members are
// serialised, so one object may be shared between threads.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Corvane.h"
#include "archive/portable/archive_writer.h"
#include "archive/portable/directory_reader.h"
#include "archive/zip_failures.h"
#include "archive/zipfiles.h"
#include "frame/comobject.h"
#include "frame/raii.h"

struct libdeflate_compressor;

namespace corvane {

struct FileRead;

class ZipArchive final : public ComObject<ZipArchive, IZipArchive> {
 public:
  static const CLSID& Clsid() { return CLSID_ZipArchive; }
  static const IID& Iid() { return IID_IZipArchive; }

  // The documented defaults of the expansion limits.
  static constexpr LONG kDefaultMaxRatio = 1000;
  static constexpr double kDefaultMaxTotalSize = 16.0 * 1024 * 1024 * 1024;

  // IZipArchive
  STDMETHODIMP get_Item(VARIANT indexOrName, IZipEntry** result) override;
  STDMETHODIMP get__NewEnum(IUnknown** result) override;
  STDMETHODIMP Open(BSTR fileName) override;
  STDMETHODIMP Create(BSTR fileName) override;
  STDMETHODIMP Close() override;
  STDMETHODIMP get_Count(LONG* result) override;
  STDMETHODIMP get_FileName(BSTR* result) override;
  STDMETHODIMP AddFile(BSTR path, VARIANT nameInArchive, LONG level) override;
  STDMETHODIMP AddFolder(BSTR path, VARIANT nameInArchive, VARIANT recursive, VARIANT pattern,
                         LONG* result) override;
  STDMETHODIMP AddBytes(BSTR name, VARIANT data, LONG level) override;
  STDMETHODIMP Extract(VARIANT indexOrName, BSTR destination, VARIANT_BOOL overwrite) override;
  STDMETHODIMP ExtractAll(BSTR folder, VARIANT_BOOL overwrite, LONG* result) override;
  STDMETHODIMP ReadBytes(VARIANT indexOrName, IByteArray2** result) override;
  STDMETHODIMP get_MaxRatio(LONG* result) override;
  STDMETHODIMP put_MaxRatio(LONG value) override;
  STDMETHODIMP get_MaxTotalSize(double* result) override;
  STDMETHODIMP put_MaxTotalSize(double value) override;

  using ComObject::Create;

 private:
  friend class ComObject<ZipArchive, IZipArchive>;
  ZipArchive() = default;
  ~ZipArchive() override;

  enum class Mode { kNone, kReading, kWriting };

  // A failure whose message is built from parts (names shown by the
  // frame's rule, ShowName and Quoted: long ones are cut).
  static HRESULT FailText(const std::wstring& message, HRESULT hr);
  static HRESULT FailEntry(const std::u16string& name, const char* what, HRESULT hr);
  static HRESULT FailEntry(const std::u16string& name, const std::wstring& what, HRESULT hr);
  // Why Open refused fileName, the entries that the reason is about named.
  static std::wstring DirectoryFailure(const wchar_t* fileName, const zip::Directory& directory,
                                       const std::string& why);
  HRESULT NeedMode(Mode mode) const;

  // The entry that a position (1-based) or a name picks; fails when none.
  HRESULT FindEntry(const VARIANT* indexOrName, size_t* index);

  // An entry that could not be written (or read): the system's error with
  // the entry's name and, where there is one, the path written to.
  static HRESULT FailEntrySystem(const std::u16string& name, const wchar_t* what,
                                 const std::wstring& path, DWORD code);

  // Reading: one entry's data through the decoder into sink (writing to
  // path, for a failure's description), what it writes taken from budget.
  HRESULT DecodeInto(const zip::Entry& entry, zip::ByteSink& sink, zip::Budget* budget,
                     const std::wstring& path);
  // Extracts entry to finalPath through a temporary file.
  HRESULT ExtractTo(const zip::Entry& entry, const std::wstring& finalPath, bool overwrite,
                    zip::Budget* budget);
  // Decodes entry into file and gives it finalPath.
  HRESULT WriteEntry(const zip::Entry& entry, zipfiles::TemporaryFile& file,
                     const std::wstring& finalPath, bool overwrite, zip::Budget* budget);
  // An entry's place under the target folder: the folder it goes into and,
  // for a file, the file's path.
  struct PlacedFile {
    const zip::Entry* entry = nullptr;
    std::wstring folder, path;
  };
  // Places entry under the target (its safe path) and makes or meets its
  // folders through folders, which refuses a link on the way. An entry that
  // names nothing ("./") is placed nowhere (no path).
  HRESULT PlaceEntry(const zip::Entry& entry, zipfiles::FolderCache* folders,
                     const std::wstring& target, PlacedFile* placed);
  // Extracts a placed file entry.
  HRESULT ExtractPlaced(const PlacedFile& placed, bool overwrite, zip::Budget* budget);
  // Extracts the files of ExtractAll, on a few threads when there are many
  // (at least kManyFiles); counts the files written. Fails with the error
  // of the first failing file in archive order.
  HRESULT ExtractFiles(const std::vector<PlacedFile>& files, bool overwrite, LONG* written);
  static constexpr size_t kManyFiles = 16;
  static unsigned HelperThreads();
  uint64_t TotalLimit() const;

  // Writing.
  HRESULT ArchiveName(const std::u16string& requested, bool folder, std::string* utf8);
  // libdeflate's compressor for level, made once and kept for the next
  // entry of the same level; null without memory.
  libdeflate_compressor* Compressor(int level);
  HRESULT AddMemory(const std::string& utf8Name, const uint8_t* data, size_t size, LONG level,
                    const FILETIME& modified);
  HRESULT AddStream(const std::string& utf8Name, HANDLE file, uint64_t size, LONG level,
                    const FILETIME& modified);
  HRESULT AddOneFile(const std::wstring& path, const std::u16string& name, LONG level);
  // Adds a file read by ReadWhole (zipadd.cpp) under utf8Name.
  HRESULT AddRead(const std::string& utf8Name, const FileRead& read, LONG level);
  // What AddFolder adds, in order: a folder (its entries follow it), a file,
  // or a folder that could not be listed (error).
  struct TreeItem {
    std::wstring path;
    std::u16string name;
    FILETIME modified{};
    uint64_t size = 0;
    bool folder = false;
    DWORD error = 0;
  };
  void ListTree(const std::wstring& folder, const std::u16string& prefix, bool recursive,
                const std::u16string& pattern, std::vector<TreeItem>* items);
  static constexpr size_t kBatchFiles = 64;
  static constexpr uint64_t kBatchBytes = 16u << 20;
  HRESULT AddFolderEntry(const std::u16string& name, const FILETIME& modified);
  HRESULT AddTree(const std::wstring& folder, const std::u16string& prefix, bool recursive,
                  const std::u16string& pattern, LONG* added);
  HRESULT EndWrittenEntry(const std::string& utf8Name, uint32_t crc, uint64_t size);
  void Reset();

  CriticalSection lock_;
  Mode mode_ = Mode::kNone;
  std::wstring fileName_;
  std::vector<zip::Entry> entries_;
  // Positions by name (the first entry of a name), up to date for the
  // first indexed_ entries.
  std::unordered_map<std::u16string, size_t> byName_;
  size_t indexed_ = 0;
  // Reading.
  zipfiles::ArchiveFile input_;
  uint64_t directoryOffset_ = 0;
  // Writing.
  zipfiles::OutputHandle output_;
  std::unique_ptr<zip::ArchiveWriter> writer_;
  std::set<std::string> names_;
  // libdeflate's compressor, kept for the next entry of the same level.
  struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const;
  };
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor_;
  int compressorLevel_ = 0;
  // Limits.
  LONG maxRatio_ = kDefaultMaxRatio;
  double maxTotalSize_ = kDefaultMaxTotalSize;
};

}  // namespace corvane

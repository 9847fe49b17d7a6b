// ZipArchive: reading entries into memory and extracting them to files.
// Extraction checks every name first (nothing is written when one is
// unsafe), writes each file under a temporary name and gives it its final
// name only when size and CRC-32 checked out, and stops at the expansion
// limits while the data streams.
#include "archive/ordered_tasks.h"
#include "archive/portable/name_decoding.h"
#include "archive/portable/safe_path.h"
#include "archive/ziparchive.h"
#include "bytes/bytearray.h"
#include "frame/names.h"

namespace corvane {

namespace {
// How an entry whose name the extraction rule refuses is described.
std::string Refused(const char* refusal) { return std::string("was refused: ") + refusal + "."; }

HRESULT DecodeFailure(zip::DecodeResult result) {
  switch (result) {
    case zip::DecodeResult::kRatioExceeded:
    case zip::DecodeResult::kBudgetExceeded:
      return kZipLimit;
    default:
      return kZipData;
  }
}

// folder followed by the names from first to last, '\\' between them.
std::wstring Join(std::wstring folder, std::vector<std::u16string>::const_iterator first,
                  std::vector<std::u16string>::const_iterator last) {
  for (; first != last; ++first) {
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    folder += zipfiles::Wide(*first);
  }
  return folder;
}

std::wstring Join(const std::wstring& folder, const std::vector<std::u16string>& parts,
                  size_t count) {
  return Join(folder, parts.begin(), parts.begin() + static_cast<ptrdiff_t>(count));
}
}  // namespace

HRESULT ZipArchive::FailEntrySystem(const std::u16string& name, const wchar_t* what,
                                    const std::wstring& path, DWORD code) {
  if (code == 0) code = ERROR_WRITE_FAULT;
  const std::wstring where = path.empty() ? L"" : L" to \"" + path + L"\"";
  return FailText(L"The entry " + zipfiles::Wide(zip::ShowName(name)) + L" " + what + where +
                      L": " + SystemErrorText(code),
                  SystemErrorResult(code));
}

HRESULT ZipArchive::DecodeInto(const zip::Entry& entry, zip::ByteSink& sink, zip::Budget* budget,
                               const std::wstring& path) {
  uint64_t offset = 0;
  std::string why;
  if (!zip::LocateData(input_, entry, directoryOffset_, &offset, &why)) {
    why.insert(0, "cannot be read: ");
    return FailEntry(entry.name, why.c_str(), kZipData);
  }
  zipfiles::RangeSource source(input_, offset, entry.compressedSize);
  zip::Limits limits;
  limits.maxRatio = static_cast<uint64_t>(maxRatio_);
  limits.budget = budget;
  uint64_t produced = 0;
  SetLastError(0);
  const zip::DecodeResult result = zip::DecodeEntry(entry, source, sink, limits, &produced);
  if (result == zip::DecodeResult::kOk) return S_OK;
  if (result == zip::DecodeResult::kWriteFailed) {
    return FailEntrySystem(entry.name, L"could not be written", path, GetLastError());
  }
  if (result == zip::DecodeResult::kReadFailed && GetLastError() != 0) {
    return FailEntrySystem(entry.name, L"could not be read", L"", GetLastError());
  }
  std::string what = "cannot be extracted: ";
  what += zip::DescribeDecodeResult(result);
  what += ".";
  return FailEntry(entry.name, what.c_str(), DecodeFailure(result));
}

HRESULT ZipArchive::ExtractTo(const zip::Entry& entry, const std::wstring& finalPath,
                              bool overwrite, zip::Budget* budget) {
  zipfiles::TemporaryFile file;
  if (!file.Create(finalPath, zipfiles::kTemporaryPrefix)) {
    return FailEntrySystem(entry.name, L"could not be written", finalPath, GetLastError());
  }
  return WriteEntry(entry, file, finalPath, overwrite, budget);
}

HRESULT ZipArchive::WriteEntry(const zip::Entry& entry, zipfiles::TemporaryFile& file,
                               const std::wstring& finalPath, bool overwrite, zip::Budget* budget) {
  zipfiles::HandleSink sink(file.handle());
  RETURN_IF_FAILED(DecodeInto(entry, sink, budget, finalPath));  // the temporary file goes too
  const FILETIME modified = zipfiles::EntryFileTime(entry);
  if (file.Commit(&modified, overwrite)) return S_OK;
  // Without Overwrite the rename itself refuses an existing file, so that no
  // file made in the meantime is replaced either.
  const DWORD code = GetLastError();
  if (!overwrite && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
    return FailText(L"The file " + Quoted(finalPath) + L" exists: pass Overwrite to replace it.",
                    kZipExists);
  }
  // Another program may hold the file or have put a folder in its place.
  return FailEntrySystem(entry.name, L"could not be written", finalPath, code);
}

HRESULT ZipArchive::PlaceEntry(const zip::Entry& entry, zipfiles::FolderCache* folders,
                               const std::wstring& target, PlacedFile* placed) {
  const zip::SafePath path = zip::MakeSafePath(entry);
  if (path.namesNothing) return S_OK;  // "./": the target itself
  if (path.refusal) {
    return FailEntry(entry.name, Refused(path.refusal).c_str(), kZipUnsafe);
  }
  const bool isFolder = entry.IsFolder();
  const size_t folderParts = isFolder ? path.parts.size() : path.parts.size() - 1;
  placed->entry = &entry;
  placed->folder = Join(target, path.parts, folderParts);
  std::u16string link;
  switch (folders->Ensure(path.parts, folderParts, &link)) {
    case zipfiles::FolderCache::Outcome::kOk:
      break;
    case zipfiles::FolderCache::Outcome::kLink:
      return FailEntry(entry.name,
                       L"was refused: the folder " + zipfiles::Wide(zip::ShowName(link)) +
                           L" on its way is a link or junction.",
                       kZipUnsafe);
    case zipfiles::FolderCache::Outcome::kFailed:
      return FailEntrySystem(entry.name, L"could not be written", placed->folder, GetLastError());
  }
  if (!isFolder) placed->path = Join(placed->folder, path.parts.end() - 1, path.parts.end());
  return S_OK;
}

HRESULT ZipArchive::ExtractPlaced(const PlacedFile& placed, bool overwrite, zip::Budget* budget) {
  // The folder is held by the extraction: it is still there.
  return ExtractTo(*placed.entry, placed.path, overwrite, budget);
}

HRESULT ZipArchive::ExtractFiles(const std::vector<PlacedFile>& files, bool overwrite,
                                 LONG* written) {
  // Each entry's outcome, described on the thread that ran it; E_ABORT for
  // an entry that did not run.
  std::vector<CarriedFailure> outcomes(files.size());
  for (CarriedFailure& outcome : outcomes) outcome.Hold(FailBare(E_ABORT));
  // One budget for the whole call: what every entry writes counts.
  zip::Budget budget(TotalLimit());
  const unsigned helpers = files.size() < kManyFiles ? 0 : HelperThreads();
  const size_t failed = zipfiles::RunOrdered(files.size(), helpers, [&](size_t i) {
    // No exception may leave a helper thread.
    outcomes[i].Hold(NoThrow([&] { return ExtractPlaced(files[i], overwrite, &budget); }));
    return !outcomes[i].failed();
  });
  for (const CarriedFailure& outcome : outcomes) {
    if (outcome.code() == S_OK) ++*written;
  }
  if (failed == files.size()) return S_OK;
  return outcomes[failed].Raise();
}

STDMETHODIMP ZipArchive::ReadBytes(VARIANT indexOrName, IByteArray2** result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    Lock guard(lock_);
    HRESULT hr = NeedMode(Mode::kReading);
    RETURN_IF_FAILED(hr);
    size_t index = 0;
    hr = FindEntry(&indexOrName, &index);
    RETURN_IF_FAILED(hr);
    const zip::Entry& entry = entries_[index];
    if (entry.size > 0x7FFFFFFF) {
      return FailEntry(entry.name, "is larger than a ByteArray can hold: use Extract.", kZipLimit);
    }
    zipfiles::StringSink sink;
    zip::Budget budget(TotalLimit());
    hr = DecodeInto(entry, sink, &budget, L"");
    RETURN_IF_FAILED(hr);
    ComPtr<IByteArrayInternal> array;
    hr = CreateByteArrayObject(array.put());
    RETURN_IF_FAILED(hr);
    hr = array->ReplaceContents(reinterpret_cast<const BYTE*>(sink.data.data()),
                                static_cast<LONG>(sink.data.size()));
    RETURN_IF_FAILED(hr);
    *result = array.detach();
    return S_OK;
  });
}

STDMETHODIMP ZipArchive::Extract(VARIANT indexOrName, BSTR destination, VARIANT_BOOL overwrite) {
  return NoThrow([&]() -> HRESULT {
    Lock guard(lock_);
    HRESULT hr = NeedMode(Mode::kReading);
    RETURN_IF_FAILED(hr);
    size_t index = 0;
    hr = FindEntry(&indexOrName, &index);
    RETURN_IF_FAILED(hr);
    if (!destination || !*destination) return Fail(zip_failures::kEmptyDestination);
    if (NameText(destination).holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    const zip::Entry& entry = entries_[index];
    const std::wstring target = zipfiles::FullPath(NameText(destination));
    if (target.empty()) return ReportLastError();
    zip::Budget budget(TotalLimit());
    // An existing folder receives the entry under its path in the archive;
    // any other destination is the file name to write.
    if (zipfiles::IsFolder(target)) {
      zipfiles::FolderCache folders(target);
      PlacedFile placed;
      hr = PlaceEntry(entry, &folders, target, &placed);
      if (FAILED(hr) || placed.path.empty()) return hr;
      return ExtractPlaced(placed, overwrite != VARIANT_FALSE, &budget);
    }
    if (entry.IsFolder()) {
      return FailEntry(entry.name, "is a folder: extract it into an existing folder.",
                       E_INVALIDARG);
    }
    if (entry.IsLink()) {
      return FailEntry(entry.name, "was refused: it is a symbolic link.", kZipUnsafe);
    }
    return ExtractTo(entry, target, overwrite != VARIANT_FALSE, &budget);
  });
}

STDMETHODIMP ZipArchive::ExtractAll(BSTR folder, VARIANT_BOOL overwrite, LONG* result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = 0;
    Lock guard(lock_);
    HRESULT hr = NeedMode(Mode::kReading);
    RETURN_IF_FAILED(hr);
    if (!folder || !*folder) return Fail(zip_failures::kEmptyFolderName);
    if (NameText(folder).holdsNul()) return RefuseNul(Clsid(), NameKind::FolderName);
    const std::wstring target = zipfiles::FullPath(NameText(folder));
    if (target.empty()) return ReportLastError();
    // Every entry is checked before anything is written.
    uint64_t declared = 0;
    for (const zip::Entry& entry : entries_) {
      const zip::SafePath path = zip::MakeSafePath(entry);
      if (path.refusal && !path.namesNothing) {
        return FailEntry(entry.name, Refused(path.refusal).c_str(), kZipUnsafe);
      }
      if (entry.IsEncrypted()) {
        return FailEntry(entry.name, "is encrypted, which is not supported.", kZipData);
      }
      declared += entry.size;
    }
    if (declared > TotalLimit()) {
      return Fail(zip_failures::kTotalTooLarge);
    }
    // The folders are made in archive order first, up to the first that
    // cannot be; then the files are written, by a few threads when there
    // are many. The error reported is that of the first failing entry.
    if (!zipfiles::CreateFolders(target)) return ReportLastError();
    zipfiles::FolderCache folders(target);
    std::vector<PlacedFile> files;
    CarriedFailure folderFailure;
    for (const zip::Entry& entry : entries_) {
      PlacedFile placed;
      folderFailure.Hold(PlaceEntry(entry, &folders, target, &placed));
      if (folderFailure.failed()) break;
      if (!placed.path.empty()) files.push_back(std::move(placed));
    }
    RETURN_IF_FAILED(ExtractFiles(files, overwrite != VARIANT_FALSE, result));
    return folderFailure.Raise();
  });
}

}  // namespace corvane

// ZipArchive: adding entries to a new archive. Data in memory (AddBytes and
// small files) is compressed whole with libdeflate; larger files stream
// through zlib's deflate in chunks and are never read whole. Names are
// checked with the extraction rule, stored in UTF-8 with '/' separators.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "archive/ordered_tasks.h"
#include "archive/portable/name_decoding.h"
#include "compress/portable/zstream.h"
#include "archive/portable/safe_path.h"
#include "archive/ziparchive.h"
#include "frame/names.h"
#include "frame/values.h"

namespace corvane {

// A file to add, read whole when it is small enough (on any thread); a
// larger one is left open, to be streamed.
struct FileRead {
  // Zero means success; AddRead reports a nonzero value before it looks at any other field.
  DWORD error = 0;    // the system's error when it could not be read
  // Open only for a file over kWholeFileLimit; data is then empty and AddRead streams from this
  // handle.
  UniqueHandle file;  // open when larger than kWholeFileLimit
  uint64_t size = 0;
  FILETIME modified{};
  std::string data;
};

namespace {
// Files up to this size are read whole and compressed in memory.
constexpr uint64_t kWholeFileLimit = 4u << 20;
constexpr size_t kChunk = 256 * 1024;

// -1 is the default level 6; 0 stores; 1-9 deflate.
bool ValidLevel(LONG level) { return level >= -1 && level <= 9; }
int EffectiveLevel(LONG level) { return level < 0 ? 6 : static_cast<int>(level); }

FILETIME Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return now;
}

// The bytes of AddBytes's Data: a byte array, an object whose default value
// is one (a ByteArray), or text as UTF-8.
HRESULT DataBytes(const VARIANT* data, std::string* bytes) {
  const VARIANT* value = Deref(data);
  if (V_VT(value) == VT_BSTR) {
    *bytes = zip::EncodeUtf8(zipfiles::Utf16(V_BSTR(value)));
    return S_OK;
  }
  UniqueVariant fetched;
  if (V_VT(value) == VT_DISPATCH && V_DISPATCH(value)) {
    DISPPARAMS none{};
    // An object is asked for its default property (DISPID_VALUE), and the byte array is then taken
    // from that result.
    const HRESULT hr = V_DISPATCH(value)->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET,
                                                 &none, fetched.get(), nullptr, nullptr);
    RETURN_IF_FAILED(hr);
    value = fetched.get();
    // Leaves bytes empty, so AddBytes adds an entry of zero bytes.
    if (V_VT(value) == VT_EMPTY) return S_OK;  // a ByteArray without data
  }
  // Only a non-null, one-dimensional byte array is accepted. Anything else gives
  // DISP_E_TYPEMISMATCH, which AddBytes turns into the kBadData message.
  if (V_VT(value) != (VT_ARRAY | VT_UI1) || !V_ARRAY(value) || V_ARRAY(value)->cDims != 1) {
    return DISP_E_TYPEMISMATCH;
  }
  SafeArrayData array(V_ARRAY(value));
  RETURN_IF_FAILED(array.status());
  bytes->assign(reinterpret_cast<const char*>(array.data()),
                V_ARRAY(value)->rgsabound[0].cElements);
  return S_OK;
}

// Whether a name given as a variant holds a NUL (only a string can).
bool HoldsNul(const VARIANT* name) {
  const VARIANT* value = Deref(name);
  return V_VT(value) == VT_BSTR && NameText(V_BSTR(value)).holdsNul();
}

// The optional NameInArchive: a string, or fallback when it is missing.
std::u16string OptionalName(const VARIANT* name, const std::u16string& fallback) {
  const VARIANT* value = Deref(name);
  // A null or empty string counts as missing, so the fallback applies. AddFolder reads its prefix
  // separately because there an empty string means the top of the archive.
  if (V_VT(value) == VT_BSTR && V_BSTR(value) && *V_BSTR(value)) {
    return zipfiles::Utf16(V_BSTR(value));
  }
  return fallback;
}

// The optional Recursive: missing keeps *flag, anything else is converted.
HRESULT OptionalFlag(const VARIANT* value, bool* flag) {
  value = Deref(value);
  // A missing optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND; that and VT_EMPTY
  // keep the caller's default.
  if (V_VT(value) == VT_ERROR && V_ERROR(value) == DISP_E_PARAMNOTFOUND) return S_OK;
  if (V_VT(value) == VT_EMPTY) return S_OK;
  VARIANT converted;
  VariantInit(&converted);
  // Numbers and strings convert by the usual variant rules, so 0 is false. A failure is returned,
  // and AddFolder turns it into kBadRecursive.
  const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_BOOL);
  RETURN_IF_FAILED(hr);
  *flag = V_BOOL(&converted) != VARIANT_FALSE;
  return S_OK;
}

void ReadWhole(const std::wstring& path, FileRead* read) {
  const NameText name(path);
  // Opened with write sharing too, so a file another program holds open for writing can still be
  // read.
  UniqueHandle file(CreateFileW(name.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size;
  if (!file.valid() || !GetFileSizeEx(file.get(), &size) ||
      !GetFileTime(file.get(), nullptr, nullptr, &read->modified)) {
    read->error = GetLastError();
    return;
  }
  read->size = static_cast<uint64_t>(size.QuadPart);
  // Over 4 MiB the handle moves into read for AddStream and nothing is read now; a file of exactly
  // 4 MiB is still read whole.
  if (read->size > kWholeFileLimit) {
    read->file = std::move(file);
    return;
  }
  // The size fits a DWORD here since it is at most kWholeFileLimit; an empty file skips ReadFile.
  read->data.assign(static_cast<size_t>(read->size), '\0');
  DWORD got = 0;
  if (read->size &&
      !ReadFile(file.get(), &read->data[0], static_cast<DWORD>(read->size), &got, nullptr)) {
    read->error = GetLastError();
    return;
  }
  // A file that shrank since its size was taken is added as read.
  read->data.resize(got);
  read->size = got;
}

std::u16string LeafName(const std::wstring& path) {
  std::wstring trimmed = path;
  while (!trimmed.empty() && (trimmed.back() == L'\\' || trimmed.back() == L'/')) {
    trimmed.pop_back();
  }
  // ':' is a separator too, so "C:name" gives "name", and a drive root "C:\" gives an empty name.
  const size_t slash = trimmed.find_last_of(L"\\/:");
  return zipfiles::Utf16(
      (slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1)).c_str());
}
}  // namespace

void ZipArchive::CompressorDeleter::operator()(libdeflate_compressor* c) const {
  libdeflate_free_compressor(c);
}

libdeflate_compressor* ZipArchive::Compressor(int level) {
  // The compressor is kept between calls and replaced only when the level changes. After a failed
  // allocation the pointer is null, so the next call tries again.
  if (!compressor_ || compressorLevel_ != level) {
    compressor_.reset(libdeflate_alloc_compressor(level));
    compressorLevel_ = compressor_ ? level : 0;
  }
  return compressor_.get();
}

HRESULT ZipArchive::ArchiveName(const std::u16string& requested, bool folder, std::string* utf8) {
  // Names to add pass the same MakeSafePath rule that checks names read from archives.
  const zip::SafePath path = zip::MakeSafePath(requested);
  if (path.refusal) {
    std::string why = "cannot be used in an archive: ";
    why += path.refusal;
    why += ".";
    return FailEntry(requested, why.c_str(), E_INVALIDARG);
  }
  // Parts are joined with '/', so "a\.\b" and "a//b" both become "a/b".
  std::u16string joined;
  for (const std::u16string& part : path.parts) {
    if (!joined.empty()) joined += u'/';
    joined += part;
  }
  // The trailing '/' is what makes Entry::IsFolder treat the entry as a folder.
  if (folder) joined += u'/';
  *utf8 = zip::EncodeUtf8(joined);
  // The limit is the largest value of the 16-bit name-length field.
  if (utf8->size() > 0xFFFF) return FailEntry(requested, "is too long.", E_INVALIDARG);
  // The duplicate test uses the normalized name, so "a\b" after "a/b" is refused, and the message
  // quotes the joined form.
  if (names_.count(*utf8)) {
    return FailEntry(joined, "is already in the archive.", E_INVALIDARG);
  }
  return S_OK;
}

HRESULT ZipArchive::EndWrittenEntry(const std::string& utf8Name, uint32_t crc, uint64_t size) {
  const zip::ArchiveWriter::EndResult ended = writer_->EndEntry(crc, size);
  if (ended != zip::ArchiveWriter::EndResult::kOk) {
    // Taken before AbandonEntry runs, so the code reported is the one from EndEntry.
    const DWORD code = GetLastError();
    writer_->AbandonEntry();
    if (ended == zip::ArchiveWriter::EndResult::kWriteFailed) {
      // A zero code becomes ERROR_WRITE_FAULT, so the failure is never reported as a success.
      return ReportSystemError(code ? code : ERROR_WRITE_FAULT);
    }
    return FailEntry(zip::DecodeUtf8(utf8Name),
                     "cannot be added: the entry grew past 4 GB while it was written.", kZipLimit);
  }
  // The writer's last entry is the one just ended. Its fields are copied into an Entry, so the new
  // archive is listed in the same form as one that was read.
  const zip::NewEntry& written = writer_->entries().back();
  zip::Entry entry;
  entry.rawName = written.utf8Name;
  entry.name = zip::DecodeUtf8(written.utf8Name);
  // The UTF-8 flag is set only for names with a byte of 0x80 or more; an ASCII name reads the same
  // either way.
  entry.flags = zip::IsAscii(written.utf8Name) ? 0 : zip::kFlagUtf8;
  entry.method = written.method;
  entry.dosDate = written.dosDate;
  entry.dosTime = written.dosTime;
  entry.hasUnixTime = written.hasUnixTime;
  entry.unixTime = written.unixTime;
  entry.crc = written.crc;
  entry.size = written.size;
  entry.compressedSize = written.compressedSize;
  entry.localHeaderOffset = written.localHeaderOffset;
  // 0x10 is the DOS folder attribute and 0x20 the archive attribute. IsFolder decides here from
  // the trailing '/' that ArchiveName added.
  entry.externalAttributes = entry.IsFolder() ? 0x10 : 0x20;
  entries_.push_back(std::move(entry));
  // The name is recorded only after the entry ended well, so a failed entry's name can be given
  // again.
  names_.insert(utf8Name);
  return S_OK;
}

HRESULT ZipArchive::AddMemory(const std::string& utf8Name, const uint8_t* data, size_t size,
                              LONG level, const FILETIME& modified) {
  zip::NewEntry entry;
  entry.utf8Name = utf8Name;
  entry.expectedSize = size;
  entry.hasUnixTime = true;
  zipfiles::SetEntryTimes(modified, &entry.dosDate, &entry.dosTime, &entry.unixTime);
  // The CRC is taken over the uncompressed data, which is what the zip format records.
  const uint32_t crc = libdeflate_crc32(0, data, size);
  std::string packed;
  if (level != 0 && size > 0) {
    libdeflate_compressor* compressor = Compressor(EffectiveLevel(level));
    if (!compressor) return E_OUTOFMEMORY;
    // The bound is the worst-case output size, so the compressor has room. A result of 0 leaves
    // packed empty, and the data is then stored.
    packed.resize(libdeflate_deflate_compress_bound(compressor, size));
    packed.resize(libdeflate_deflate_compress(compressor, data, size, &packed[0], packed.size()));
  }
  // Data that does not get smaller is stored as it is.
  const bool deflate = !packed.empty() && packed.size() < size;
  entry.method = deflate ? zip::kMethodDeflate : zip::kMethodStored;
  if (!writer_->BeginEntry(&entry)) return ReportLastError();
  const bool written =
      deflate ? writer_->WriteData(packed.data(), packed.size()) : writer_->WriteData(data, size);
  if (!written) {
    const DWORD code = GetLastError();
    writer_->AbandonEntry();
    return ReportSystemError(code);
  }
  return EndWrittenEntry(utf8Name, crc, size);
}

HRESULT ZipArchive::AddStream(const std::string& utf8Name, HANDLE file, uint64_t size, LONG level,
                              const FILETIME& modified) {
  zip::NewEntry entry;
  entry.utf8Name = utf8Name;
  entry.expectedSize = size;
  entry.hasUnixTime = true;
  // Unlike AddMemory, the method is fixed before any byte is read, so a streamed file is deflated
  // even if it does not shrink.
  entry.method = level == 0 ? zip::kMethodStored : zip::kMethodDeflate;
  zipfiles::SetEntryTimes(modified, &entry.dosDate, &entry.dosTime, &entry.unixTime);
  Deflater stream;
  // Negative window bits give raw deflate with no zlib header or trailer, as zip entries store it;
  // 8 is the memory level.
  if (entry.method == zip::kMethodDeflate &&
      stream.Started(deflateInit2(stream.get(), EffectiveLevel(level), Z_DEFLATED, -MAX_WBITS, 8,
                                  Z_DEFAULT_STRATEGY)) != Z_OK) {
    return E_OUTOFMEMORY;
  }
  std::unique_ptr<uint8_t[]> buffers(new uint8_t[2 * kChunk]);
  uint8_t* input = buffers.get();
  uint8_t* output = input + kChunk;
  if (!writer_->BeginEntry(&entry)) return ReportLastError();
  uLong crc = crc32_z(0, nullptr, 0);
  uint64_t total = 0;
  // A read of zero bytes ends the loop, but that last pass still calls deflate with Z_FINISH to
  // flush what it holds.
  for (bool end = false; !end;) {
    DWORD got = 0;
    if (!ReadFile(file, input, static_cast<DWORD>(kChunk), &got, nullptr)) {
      const DWORD code = GetLastError();
      writer_->AbandonEntry();
      return ReportSystemError(code);
    }
    end = got == 0;
    // The CRC and the size come from the bytes really read, so a file that changed after its size
    // was taken is recorded as read.
    total += got;
    crc = crc32_z(crc, input, got);
    bool written = true;
    if (entry.method == zip::kMethodStored) {
      written = writer_->WriteData(input, got);
    } else {
      stream->next_in = input;
      stream->avail_in = got;
      // deflate is called again while it fills the whole output buffer, since a full buffer may
      // mean more output is waiting.
      do {
        stream->next_out = output;
        stream->avail_out = static_cast<uInt>(kChunk);
        deflate(stream.get(), end ? Z_FINISH : Z_NO_FLUSH);
        written = writer_->WriteData(output, kChunk - stream->avail_out);
      } while (written && stream->avail_out == 0);
    }
    if (!written) {
      const DWORD code = GetLastError();
      writer_->AbandonEntry();
      return ReportSystemError(code);
    }
  }
  return EndWrittenEntry(utf8Name, static_cast<uint32_t>(crc), total);
}

HRESULT ZipArchive::AddOneFile(const std::wstring& path, const std::u16string& name, LONG level) {
  std::string utf8;
  // The name is checked before the file is opened, so a refused name costs no read.
  const HRESULT hr = ArchiveName(name, false, &utf8);
  RETURN_IF_FAILED(hr);
  FileRead read;
  ReadWhole(path, &read);
  return AddRead(utf8, read, level);
}

HRESULT ZipArchive::AddRead(const std::string& utf8Name, const FileRead& read, LONG level) {
  if (read.error) return ReportSystemError(read.error);
  // An open handle means a file over kWholeFileLimit, which is streamed; otherwise the bytes
  // already read are compressed in memory.
  if (read.file.valid()) {
    return AddStream(utf8Name, read.file.get(), read.size, level, read.modified);
  }
  return AddMemory(utf8Name, reinterpret_cast<const uint8_t*>(read.data.data()), read.data.size(),
                   level, read.modified);
}

HRESULT ZipArchive::AddFolderEntry(const std::u16string& name, const FILETIME& modified) {
  std::string utf8;
  const HRESULT hr = ArchiveName(name, true, &utf8);
  RETURN_IF_FAILED(hr);
  if (names_.count(utf8)) return S_OK;
  return AddMemory(utf8, nullptr, 0, 0, modified);
}

void ZipArchive::ListTree(const std::wstring& folder, const std::u16string& prefix, bool recursive,
                          const std::u16string& pattern, std::vector<TreeItem>* items) {
  std::vector<TreeItem> found;
  WIN32_FIND_DATAW data;
  // No short names (the basic level), and the entries fetched in large
  // batches: fewer calls into the system per folder.
  const std::wstring every = folder + L"\\*";
  const NameText name(every);
  const UniqueSearch search(FindFirstFileExW(name.get(), FindExInfoBasic, &data,
                                             FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
  // A folder that cannot be listed becomes an item holding the error, which AddTree reports when
  // it reaches that place in the order.
  if (!search.valid()) {
    TreeItem failure;
    failure.error = GetLastError();
    items->push_back(std::move(failure));
    return;
  }
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    // Links and junctions are not followed: they could lead in circles.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    TreeItem item;
    item.path = name;  // the name alone until sorted
    item.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.modified = data.ftLastWriteTime;
    item.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    found.push_back(std::move(item));
  } while (FindNextFileW(search.get(), &data));
  // The same order on every system.
  std::sort(found.begin(), found.end(),
            [](const TreeItem& a, const TreeItem& b) { return a.path < b.path; });
  for (TreeItem& item : found) {
    const std::u16string leaf = zipfiles::Utf16(item.path.c_str());
    // The archive name joins the prefix and the leaf with '/'; with an empty prefix the item sits
    // at the top.
    item.name = (prefix.empty() ? u"" : prefix + u"/") + leaf;
    item.path = folder + L"\\" + item.path;
    // A folder goes in before its contents, so its entry precedes theirs. Without recursion,
    // subfolders are left out entirely, with no folder entry.
    if (item.folder) {
      if (!recursive) continue;
      const std::wstring path = item.path;
      const std::u16string name = item.name;
      items->push_back(std::move(item));
      ListTree(path, name, recursive, pattern, items);
      continue;
    }
    // The pattern is tested against the leaf name alone, not the path within the archive.
    if (!zip::MatchesPattern(pattern, leaf)) continue;
    // The archive being written is not added to itself.
    if (CompareStringOrdinal(item.path.c_str(), -1, fileName_.c_str(), -1, TRUE) == CSTR_EQUAL) {
      continue;
    }
    items->push_back(std::move(item));
  }
}

HRESULT ZipArchive::AddTree(const std::wstring& folder, const std::u16string& prefix,
                            bool recursive, const std::u16string& pattern, LONG* added) {
  std::vector<TreeItem> items;
  ListTree(folder, prefix, recursive, pattern, &items);
  // The files are read in batches, on a few threads when there are many,
  // and added in order; a batch holds a bounded number of files and bytes.
  for (size_t start = 0; start < items.size();) {
    std::vector<size_t> files;
    uint64_t bytes = 0;
    size_t end = start;
    // A batch closes at kBatchFiles files or once its bytes reach kBatchBytes. A large file counts
    // as at most kWholeFileLimit, the most that is held in memory for it. Folders and error items
    // stay in the range but are not read.
    for (; end < items.size() && files.size() < kBatchFiles && bytes < kBatchBytes; ++end) {
      const TreeItem& item = items[end];
      if (item.error || item.folder) continue;
      files.push_back(end);
      bytes += item.size < kWholeFileLimit ? item.size : kWholeFileLimit;
    }
    // reads[k] belongs to items[files[k]], the k-th file of the batch.
    std::vector<FileRead> reads(files.size());
    zipfiles::RunOrdered(files.size(), files.size() < kManyFiles ? 0 : HelperThreads(),
                         [&](size_t k) {
                           // No exception may leave a helper thread.
                           try {
                             ReadWhole(items[files[k]].path, &reads[k]);
                           } catch (const std::exception&) {
                             // A failed allocation becomes an out-of-memory error, reported in
                             // order like a failed read.
                             reads[k].error = ERROR_NOT_ENOUGH_MEMORY;
                           }
                           return reads[k].error == 0;
                         });
    // Adding stops at the first failure, so the files after a failed read,
    // which were not read, are never reached.
    for (size_t i = start, k = 0; i < end; ++i) {
      const TreeItem& item = items[i];
      HRESULT hr = S_OK;
      if (item.error) {
        hr = ReportSystemError(item.error);
      } else if (item.folder) {
        hr = AddFolderEntry(item.name, item.modified);
      } else {
        std::string utf8;
        hr = ArchiveName(item.name, false, &utf8);
        // Files from a folder are always added at level 6, the default level.
        if (SUCCEEDED(hr)) hr = AddRead(utf8, reads[k], 6);
        ++k;
        // Only files count toward *added; folder entries do not.
        if (SUCCEEDED(hr)) ++*added;
      }
      // Entries added before the failure stay in the archive.
      RETURN_IF_FAILED(hr);
    }
    start = end;
  }
  return S_OK;
}

STDMETHODIMP ZipArchive::AddFile(BSTR path, VARIANT nameInArchive, LONG level) {
  return NoThrow([&]() -> HRESULT {
    Lock guard(lock_);
    HRESULT hr = NeedMode(Mode::kWriting);
    RETURN_IF_FAILED(hr);
    // Checks run in order: mode, empty path, NULs in either name, then level. The file is opened
    // only after they pass.
    if (!path || !*path) return Fail(zip_failures::kEmptyFileName);
    if (NameText(path).holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    if (HoldsNul(&nameInArchive)) return RefuseNul(Clsid(), NameKind::EntryName);
    if (!ValidLevel(level)) {
      return Fail(zip_failures::kBadLevel);
    }
    const std::wstring full = zipfiles::FullPath(NameText(path));
    if (full.empty()) return ReportLastError();
    // Without NameInArchive the entry takes the file's leaf name, so "C:\data\a.txt" becomes
    // "a.txt".
    return AddOneFile(full, OptionalName(&nameInArchive, LeafName(full)), level);
  });
}

STDMETHODIMP ZipArchive::AddFolder(BSTR path, VARIANT nameInArchive, VARIANT recursive,
                                   VARIANT pattern, LONG* result) {
  return NoThrow([&]() -> HRESULT {
    // Zeroed before the lock and the checks, so a failed check leaves 0.
    if (!result) return E_POINTER;
    *result = 0;
    Lock guard(lock_);
    HRESULT hr = NeedMode(Mode::kWriting);
    RETURN_IF_FAILED(hr);
    if (!path || !*path) return Fail(zip_failures::kEmptyFolderName);
    if (NameText(path).holdsNul()) return RefuseNul(Clsid(), NameKind::FolderName);
    if (HoldsNul(&nameInArchive)) return RefuseNul(Clsid(), NameKind::EntryName);
    if (HoldsNul(&pattern)) return RefuseNul(Clsid(), NameKind::Pattern);
    std::wstring full = zipfiles::FullPath(NameText(path));
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    if (!zipfiles::IsFolder(full)) {
      return FailText(L"The folder " + Quoted(full) + L" does not exist.",
                      SystemErrorResult(ERROR_PATH_NOT_FOUND));
    }
    // A string, even an empty one (the top of the archive), is the prefix as given.
    const VARIANT* givenName = Deref(&nameInArchive);
    // A non-string gives the folder's leaf name, a null string the empty prefix, and any other
    // string is used as given. An empty prefix puts the contents at the top with no folder entry.
    const std::u16string prefix = V_VT(givenName) != VT_BSTR ? LeafName(full)
                                  : V_BSTR(givenName)        ? zipfiles::Utf16(V_BSTR(givenName))
                                                             : std::u16string();
    const std::u16string match = OptionalName(&pattern, u"*");
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    const NameText folderName(full);
    // When this call fails, the zeroed time is used for the folder entry.
    GetFileAttributesExW(folderName.get(), GetFileExInfoStandard, &attributes);
    if (!prefix.empty()) {
      hr = AddFolderEntry(prefix, attributes.ftLastWriteTime);
      RETURN_IF_FAILED(hr);
    }
    bool deep = true;
    hr = OptionalFlag(&recursive, &deep);
    if (FAILED(hr)) return Fail(zip_failures::kBadRecursive);
    return AddTree(full, prefix, deep, match, result);
  });
}

STDMETHODIMP ZipArchive::AddBytes(BSTR name, VARIANT data, LONG level) {
  return NoThrow([&]() -> HRESULT {
    Lock guard(lock_);
    HRESULT hr = NeedMode(Mode::kWriting);
    RETURN_IF_FAILED(hr);
    if (NameText(name).holdsNul()) return RefuseNul(Clsid(), NameKind::EntryName);
    if (!ValidLevel(level)) {
      return Fail(zip_failures::kBadLevel);
    }
    std::string bytes;
    hr = DataBytes(&data, &bytes);
    // Only the type mismatch gets the table's message; other failures, such as a failed Invoke,
    // are returned as they are.
    if (hr == DISP_E_TYPEMISMATCH) {
      return Fail(zip_failures::kBadData);
    }
    RETURN_IF_FAILED(hr);
    std::string utf8;
    hr = ArchiveName(zipfiles::Utf16(name), false, &utf8);
    RETURN_IF_FAILED(hr);
    // Bytes given directly take the current time as their modified time.
    return AddMemory(utf8, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), level,
                     Now());
  });
}

}  // namespace corvane

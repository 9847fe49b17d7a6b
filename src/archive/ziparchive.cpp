// ZipArchive: opening, creating and closing, the entries as a collection,
// the limits, and how failures are described.
#include "archive/ziparchive.h"

#include <cmath>
#include <cwchar>

#include "archive/portable/name_decoding.h"
#include "archive/zipentry.h"
#include "archive/zipenum.h"
#include "frame/classes.h"
#include "frame/names.h"
#include "frame/values.h"

namespace corvane {

// Hands the aggregating outer object, the requested interface and the out pointer unchanged to the
// ComObject creation that ZipArchive inherits.
HRESULT CreateZipArchiveInstance(IUnknown* outer, REFIID iid, void** out) {
  return ZipArchive::Create(outer, iid, out);
}

ZipArchive::~ZipArchive() {
  // A new archive that the script did not close is finished all the same,
  // so that what was added is not lost; a failure here has no one to tell.
  if (mode_ == Mode::kWriting && writer_) writer_->Finish();
}

HRESULT ZipArchive::FailText(const std::wstring& message, HRESULT hr) {
  RaiseErrorInfo(Clsid(), message.c_str());
  return hr;
}

HRESULT ZipArchive::FailEntry(const std::u16string& name, const char* what, HRESULT hr) {
  std::wstring text;
  // Each byte becomes the character of the same value; the cast to unsigned char keeps a byte
  // above 127 from sign-extending into a wrong wide character.
  for (const char* c = what; *c; ++c) text.push_back(static_cast<unsigned char>(*c));
  return FailEntry(name, text, hr);
}

HRESULT ZipArchive::FailEntry(const std::u16string& name, const std::wstring& what, HRESULT hr) {
  return FailText(L"The entry " + zipfiles::Wide(zip::ShowName(name)) + L" " + what, hr);
}

std::wstring ZipArchive::DirectoryFailure(const wchar_t* fileName, const zip::Directory& directory,
                                          const std::string& why) {
  std::wstring message =
      L"The archive " + Quoted(fileName, std::wcslen(fileName)) + L" cannot be read: ";
  // Copies why character by character, putting the name of directory.faultEntry in place of "%1"
  // and of directory.otherFaultEntry in place of "%2". For example, why "%1 repeats %2" with
  // entries 3 and 7 gives the names of entries 3 and 7. A marker whose index is past the entries
  // is copied as written.
  for (size_t i = 0; i < why.size(); ++i) {
    const bool first = why.compare(i, 2, "%1") == 0, second = why.compare(i, 2, "%2") == 0;
    const size_t entry = first ? directory.faultEntry : directory.otherFaultEntry;
    if ((first || second) && entry < directory.entries.size()) {
      message += zipfiles::Wide(zip::ShowName(directory.entries[entry].name));
      // Skips the marker's digit; the loop's own increment skips the percent sign.
      ++i;
      continue;
    }
    message.push_back(static_cast<unsigned char>(why[i]));
  }
  return message;
}

// The failure names the mode that was needed, not the mode the object is in.
HRESULT ZipArchive::NeedMode(Mode mode) const {
  if (mode_ == mode) return S_OK;
  if (mode == Mode::kReading) {
    return Fail(zip_failures::kNotReading);
  }
  return Fail(zip_failures::kNotWriting);
}

// Returns the object to kNone so it can open or create again. The limits and the kept compressor
// are not touched, so they carry over to the next archive.
void ZipArchive::Reset() {
  input_.Close();
  output_.Close();
  writer_.reset();
  names_.clear();
  entries_.clear();
  byName_.clear();
  indexed_ = 0;
  fileName_.clear();
  directoryOffset_ = 0;
  mode_ = Mode::kNone;
}

STDMETHODIMP ZipArchive::Open(BSTR fileName) {
  return NoThrow([&]() -> HRESULT {
    Lock guard(lock_);
    if (mode_ != Mode::kNone) {
      return Fail(zip_failures::kAlreadyOpen);
    }
    if (!fileName || !*fileName) return Fail(zip_failures::kEmptyFileName);
    if (NameText(fileName).holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    if (!input_.Open(NameText(fileName))) {
      // The error code is taken before Close, which could change the thread's last error.
      const DWORD code = GetLastError();
      input_.Close();
      return ReportSystemError(code);
    }
    zip::Directory directory;
    std::string why;
    // On failure the object stays in kNone. The partly read directory goes to DirectoryFailure
    // only so that the message can name the entries concerned.
    if (!zip::ReadDirectory(input_, &directory, &why)) {
      input_.Close();
      return FailText(DirectoryFailure(fileName, directory, why), kZipData);
    }
    // State is set only after a full success, so a failed Open leaves nothing half set.
    entries_ = std::move(directory.entries);
    directoryOffset_ = directory.directoryOffset;
    fileName_ = fileName;
    mode_ = Mode::kReading;
    return S_OK;
  });
}

STDMETHODIMP ZipArchive::Create(BSTR fileName) {
  return NoThrow([&]() -> HRESULT {
    Lock guard(lock_);
    if (mode_ != Mode::kNone) {
      return Fail(zip_failures::kAlreadyOpen);
    }
    if (!fileName || !*fileName) return Fail(zip_failures::kEmptyFileName);
    if (NameText(fileName).holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
    if (!output_.Create(NameText(fileName))) return ReportLastError();
    writer_ = std::make_unique<zip::ArchiveWriter>(output_);
    // The full path is stored here, whereas Open stores the name as it was given.
    fileName_ = zipfiles::FullPath(NameText(fileName));
    mode_ = Mode::kWriting;
    return S_OK;
  });
}

STDMETHODIMP ZipArchive::Close() {
  return NoThrow([&]() -> HRESULT {
    Lock guard(lock_);
    // Only a new archive needs finishing. Create always sets writer_ in kWriting mode. In every
    // mode the object ends reset, even when Finish fails.
    if (mode_ == Mode::kWriting && !writer_->Finish()) {
      const DWORD code = GetLastError();
      Reset();
      // A zero code is replaced so that a failed Finish is never reported as success.
      return ReportSystemError(code ? code : ERROR_WRITE_FAULT);
    }
    Reset();
    return S_OK;
  });
}

STDMETHODIMP ZipArchive::get_Count(LONG* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = static_cast<LONG>(entries_.size());
  return S_OK;
}

STDMETHODIMP ZipArchive::get_FileName(BSTR* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = SysAllocStringLen(fileName_.data(), static_cast<UINT>(fileName_.size()));
  return *result ? S_OK : E_OUTOFMEMORY;
}

HRESULT ZipArchive::FindEntry(const VARIANT* indexOrName, size_t* index) {
  const VARIANT* value = Deref(indexOrName);
  if (V_VT(value) == VT_BSTR) {
    // byName_ is brought up to date only at a name lookup, starting where the last one stopped.
    // emplace leaves an existing key alone, so with duplicate names the first entry wins.
    for (; indexed_ < entries_.size(); ++indexed_) {
      byName_.emplace(entries_[indexed_].name, indexed_);
    }
    // The whole string, a NUL in it included: only an entry of exactly that
    // name is found.
    const std::u16string name = zipfiles::Utf16(V_BSTR(value), SysStringLen(V_BSTR(value)));
    const auto found = byName_.find(name);
    if (found != byName_.end()) {
      *index = found->second;
      return S_OK;
    }
    return FailText(L"No entry is named " + zipfiles::Wide(zip::ShowName(name)) + L".",
                    kZipNoEntry);
  }
  VARIANT number;
  VariantInit(&number);
  // Any value that converts to a double is accepted as a position, for example the string "2".
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(value), 0, VT_R8))) {
    return Fail(zip_failures::kBadIndex);
  }
  const double position = V_R8(&number);
  // The negated test also refuses NaN. Positions are 1-based and whole: with 3 entries, 2 gives
  // index 1, while 2.5, 0 and 4 fail.
  if (!(position >= 1) || position > static_cast<double>(entries_.size()) ||
      position != std::floor(position)) {
    return Fail(zip_failures::kIndexOutOfBounds);
  }
  *index = static_cast<size_t>(position) - 1;
  return S_OK;
}

STDMETHODIMP ZipArchive::get_Item(VARIANT indexOrName, IZipEntry** result) {
  return NoThrow([&]() -> HRESULT {
    if (!result) return E_POINTER;
    *result = nullptr;
    Lock guard(lock_);
    size_t index = 0;
    const HRESULT hr = FindEntry(&indexOrName, &index);
    RETURN_IF_FAILED(hr);
    return ZipEntry::Make(entries_[index], result);
  });
}

STDMETHODIMP ZipArchive::get__NewEnum(IUnknown** result) {
  Lock guard(lock_);
  // The enumerator is made from entries_ while the lock is held.
  return MakeEntryEnumerator(entries_, result);
}

// The limits are read and set under the object's lock like every other
// member: a change waits for an extraction that runs.
STDMETHODIMP ZipArchive::get_MaxRatio(LONG* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = maxRatio_;
  return S_OK;
}

STDMETHODIMP ZipArchive::put_MaxRatio(LONG value) {
  // The range check needs no state, so it runs before the lock is taken.
  if (value < 0) return Fail(zip_failures::kBadMaxRatio);
  Lock guard(lock_);
  maxRatio_ = value;
  return S_OK;
}

STDMETHODIMP ZipArchive::get_MaxTotalSize(double* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = maxTotalSize_;
  return S_OK;
}

STDMETHODIMP ZipArchive::put_MaxTotalSize(double value) {
  // The negated test refuses NaN and negatives. The cap stays below 2^53, so every whole value is
  // exact as a double and converts cleanly in TotalLimit.
  if (!(value >= 0) || value > 9.0e15) {
    return Fail(zip_failures::kBadMaxTotalSize);
  }
  Lock guard(lock_);
  maxTotalSize_ = std::floor(value);
  return S_OK;
}

unsigned ZipArchive::HelperThreads() {
  // Up to three threads beside the caller's, one processor left to others.
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const unsigned processors = system.dwNumberOfProcessors;
  // For example, 1 processor gives 0 helpers, 2 gives 1, 4 gives 3, and 8 still gives 3.
  return processors < 2 ? 0 : processors - 1 < 3 ? processors - 1 : 3;
}

uint64_t ZipArchive::TotalLimit() const {
  // A limit of 0 means no limit: the largest uint64_t is returned instead.
  return maxTotalSize_ == 0 ? UINT64_MAX : static_cast<uint64_t>(maxTotalSize_);
}

}  // namespace corvane

// The LogFile object: settings, file naming, opening and the header, the
// day change and the write of each line.
#include "log/logfile.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "frame/classes.h"
#include "frame/dispatch.h"
#include "frame/names.h"
#include "frame/portable/namebytes.h"
#include "frame/values.h"
#include "log/filewrite.h"
#include "log/logfile_failures.h"
#include "log/portable/datetemplate.h"
#include "log/portable/pathroot.h"

namespace corvane {

namespace {

constexpr char kDefaultDateTimeFormat[] = "%Y-%m-%d+%H:%M:%S";
constexpr char kDefaultFieldSeparator[] = " ";
constexpr char kDefaultArraySeparator[] = "\a";
constexpr char kDefaultFileBegin[] =
    "#Software: Omnira Corvane log file\r\n#Version: 1.0\r\n#Date: %s\r\n#Fields:%s\r\n";
using namespace logfile_failures;
// The table's messages name the composer's limits.
static_assert(log::kMaxArrayNesting == 64 && log::kMaxValuesPerLine == 16777216,
              "the messages name the limits");

// The longest file names with their NUL, in characters: a plain path, and a
// path given with the long-path prefix \\?\ (the wide functions' limit).
constexpr size_t kFileNameSize = 260;
constexpr size_t kLongFileNameSize = 32768;
constexpr char kLongPathPrefix[] = "\\\\?\\";
// A character of a name takes up to three bytes of its name bytes.
constexpr size_t kBytesPerCharacter = 3;
constexpr size_t kDateBufferSize = 32;
// How often opening tries to make a file that another process removes
// each time between the attempt to create it and the attempt to open it.
constexpr int kOpenAttempts = 3;
// How long opening waits for another object that has just created the file
// to write its header (the file is not shared for writing until then); a
// file that stays locked longer is another program's, and fails the open.
constexpr ULONGLONG kHeaderWaitMilliseconds = 5000;

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

HRESULT CreateLogFileInstance(IUnknown* outer, REFIID iid, void** out) {
  return LogFile::Create(outer, iid, out);
}

// LogText --------------------------------------------------------------------

void LogText::Reset() {
  copy_.reset();
  text_ = nullptr;
  length_ = 0;
}

bool LogText::Assign(const char* text, size_t length) {
  Reset();
  LogBytes copy(static_cast<char*>(log::AllocateBytes(length + 1)));
  if (!copy) return false;
  if (length) std::memcpy(copy.get(), text, length);
  copy.get()[length] = '\0';
  text_ = copy.get();
  length_ = length;
  copy_ = std::move(copy);
  return true;
}

// LogSetting -----------------------------------------------------------------

DWORD LogSetting::Store(BSTR text, UINT codePage) {
  Reset();
  given_.clear();
  hasGiven_ = text != nullptr;
  if (!text) return 0;  // a null string: the setting becomes unset
  try {
    given_.assign(text, wcslen(text));  // up to the first NUL character
  } catch (const std::bad_alloc&) {
    hasGiven_ = false;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  const DWORD error = Encode(codePage);
  if (error) {  // a setting that could not be stored is unset
    given_.clear();
    hasGiven_ = false;
  }
  return error;
}

DWORD LogSetting::Encode(UINT codePage) {
  if (!hasGiven_) return 0;
  // Never by best fit: a character the code page lacks becomes its default
  // character ("?" in the ANSI code pages), not a look-alike.
  std::string bytes;
  DWORD error = 0;
  try {
    error = TextToCodePage(codePage, given_.data(), static_cast<int>(given_.size()),
                           Unrepresentable::kReplace, &bytes);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (error) return error;
  return Assign(bytes.data(), bytes.size()) ? 0 : ERROR_NOT_ENOUGH_MEMORY;
}

// Object and properties ------------------------------------------------------

LogFile::LogFile()
    : dateTimeFormat_(kDefaultDateTimeFormat),
      fieldSeparator_(kDefaultFieldSeparator),
      arraySeparator_(kDefaultArraySeparator),
      fileBegin_(kDefaultFileBegin) {}

LogFile::~LogFile() { CloseFile(); }

HRESULT LogFile::GetSetting(const LogSetting& setting, BSTR* result) {
  if (!result) return E_POINTER;
  *result = SysAllocStringLen(setting.given().data(), static_cast<UINT>(setting.given().size()));
  return *result ? S_OK : E_OUTOFMEMORY;
}

HRESULT LogFile::SetSetting(BSTR value, LogSetting& setting) {
  const DWORD error = setting.Store(value, static_cast<UINT>(codePage_));
  return error ? ReportSystemError(error) : S_OK;
}

STDMETHODIMP LogFile::get_FileName(BSTR* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = BstrFromName(fileName_ ? fileName_.get() : L"");
  return *result ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP LogFile::get_IsOpen(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = IsOpenFile() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The template is a name: kept as the script wrote it (as name bytes, which
// the date expansion copies unchanged), never through the ANSI code page.
STDMETHODIMP LogFile::get_TemplateFileName(BSTR* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  return NoThrow([&]() -> HRESULT {
    const std::u16string name =
        NameFromBytes(templateFileName_.c_str(), templateFileName_.length());
    *result = BstrFromName(Wide(name), name.size());
    return *result ? S_OK : E_OUTOFMEMORY;
  });
}

STDMETHODIMP LogFile::put_TemplateFileName(BSTR value) {
  // A NUL would end the name early: refused, and nothing changes.
  if (NameText(value).holdsNul()) return RefuseNul(Clsid(), NameKind::FileName);
  Lock guard(lock_);
  CloseFile();
  templateFileName_.Reset();
  if (!value) return S_OK;  // a null string: the property becomes unset
  return NoThrow([&]() -> HRESULT {
    const std::string bytes =
        NameToBytes(reinterpret_cast<const char16_t*>(value), SysStringLen(value));
    return templateFileName_.Assign(bytes.data(), bytes.size())
               ? S_OK
               : ReportSystemError(ERROR_NOT_ENOUGH_MEMORY);
  });
}

STDMETHODIMP LogFile::get_DateTimeFormat(BSTR* result) {
  Lock guard(lock_);
  return GetSetting(dateTimeFormat_, result);
}

STDMETHODIMP LogFile::put_DateTimeFormat(BSTR value) {
  Lock guard(lock_);
  return SetSetting(value, dateTimeFormat_);
}

STDMETHODIMP LogFile::get_LocalDateTime(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = localDateTime_;
  return S_OK;
}

STDMETHODIMP LogFile::put_LocalDateTime(VARIANT_BOOL value) {
  Lock guard(lock_);
  localDateTime_ = value;
  return S_OK;
}

STDMETHODIMP LogFile::get_LineBegin(LONG* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = lineBegin_;
  return S_OK;
}

STDMETHODIMP LogFile::put_LineBegin(LONG value) {
  Lock guard(lock_);
  lineBegin_ = value;
  return S_OK;
}

STDMETHODIMP LogFile::get_Encode(LONG* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = encode_;
  return S_OK;
}

STDMETHODIMP LogFile::put_Encode(LONG value) {
  Lock guard(lock_);
  encode_ = value;
  return S_OK;
}

STDMETHODIMP LogFile::get_FieldSeparator(BSTR* result) {
  Lock guard(lock_);
  return GetSetting(fieldSeparator_, result);
}

STDMETHODIMP LogFile::put_FieldSeparator(BSTR value) {
  Lock guard(lock_);
  return SetSetting(value, fieldSeparator_);
}

STDMETHODIMP LogFile::get_ArraySeparator(BSTR* result) {
  Lock guard(lock_);
  return GetSetting(arraySeparator_, result);
}

STDMETHODIMP LogFile::put_ArraySeparator(BSTR value) {
  Lock guard(lock_);
  return SetSetting(value, arraySeparator_);
}

STDMETHODIMP LogFile::get_FieldsHeaders(BSTR* result) {
  Lock guard(lock_);
  return GetSetting(fieldsHeaders_, result);
}

STDMETHODIMP LogFile::put_FieldsHeaders(BSTR value) {
  Lock guard(lock_);
  return SetSetting(value, fieldsHeaders_);
}

STDMETHODIMP LogFile::get_FileBegin(BSTR* result) {
  Lock guard(lock_);
  return GetSetting(fileBegin_, result);
}

STDMETHODIMP LogFile::put_FileBegin(BSTR value) {
  Lock guard(lock_);
  return SetSetting(value, fileBegin_);
}

STDMETHODIMP LogFile::get_micshrCounter(CY* result) {
  if (!result) return E_POINTER;
  // Microseconds with four decimals: the currency's units of 1/10000.
  result->int64 = log::ScaledPerfCounter(1e10);
  return S_OK;
}

STDMETHODIMP LogFile::get_LogCounter(LONG* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = logCounter_;
  return S_OK;
}

STDMETHODIMP LogFile::put_LogCounter(LONG value) {
  Lock guard(lock_);
  logCounter_ = value;
  return S_OK;
}

STDMETHODIMP LogFile::get_CodePage(LONG* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = codePage_;
  return S_OK;
}

STDMETHODIMP LogFile::put_CodePage(LONG codePage) {
  Lock guard(lock_);
  if (codePage != CP_ACP && codePage != CP_UTF8) return Fail(kUnknownCodePage);
  if (codePage == codePage_) return S_OK;
  // The settings are written as bytes of the code page: made anew from the
  // text the script gave, so nothing is lost between code pages.
  LogSetting* settings[] = {&dateTimeFormat_, &fieldSeparator_, &arraySeparator_, &fieldsHeaders_,
                            &fileBegin_};
  for (LogSetting* setting : settings) {
    const DWORD error = setting->Encode(static_cast<UINT>(codePage));
    if (error) {
      // Back to the bytes of the code page in force: all or nothing.
      for (LogSetting* undo : settings) undo->Encode(static_cast<UINT>(codePage_));
      return ReportSystemError(error);
    }
  }
  codePage_ = codePage;
  return S_OK;
}

// Opening and closing --------------------------------------------------------

void LogFile::CloseFile() {
  file_.reset();
  fileName_.reset();
}

STDMETHODIMP LogFile::Close() {
  Lock guard(lock_);
  CloseFile();
  return S_OK;
}

STDMETHODIMP LogFile::Open() {
  Lock guard(lock_);
  log::ClockReading now;
  ReadClock(&now);
  return OpenAt(now);
}

HRESULT LogFile::OpenAt(const log::ClockReading& now) {
  if (!templateFileName_.set()) return Fail(kNoTemplate);
  CloseFile();
  if (const HRESULT hr = NameFile(now); FAILED(hr)) {
    CloseFile();
    return hr;
  }
  bool created = false;
  if (const HRESULT hr = NoThrow([&]() -> HRESULT {
        file_.reset(OpenOrCreateFile(&created));
        return S_OK;
      });
      FAILED(hr)) {
    CloseFile();
    return hr;
  }
  if (!IsOpenFile()) {
    // A failure without a code must not read as success.
    const DWORD code = GetLastError() ? GetLastError() : ERROR_OPEN_FAILED;
    CloseFile();
    return ReportSystemError(code);
  }
  if (created) {
    WriteFileBegin(now);
    // The header is in: others may write from now on.
    file_.reset();
    file_.reset(OpenFile(OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!IsOpenFile()) {
      const DWORD code = GetLastError() ? GetLastError() : ERROR_OPEN_FAILED;
      CloseFile();
      return ReportSystemError(code);
    }
  }

  // The time bases of the elapsed-time fields.
  LARGE_INTEGER counter;
  bases_.perfCounter = QueryPerformanceCounter(&counter) ? counter.QuadPart : 0;
  FILETIME creation, exit, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
    bases_.processKernelTime = log::Ticks(kernel);
    bases_.processUserTime = log::Ticks(user);
  }
  bases_.microseconds = log::ScaledPerfCounter(1e6);
  bases_.milliseconds = log::ScaledPerfCounter(1e3);
  bases_.tickCount = GetTickCount();
  logCounter_ = 0;
  openDate_ = {now.calendar.year, now.calendar.month, now.calendar.day};
  return S_OK;
}

HRESULT LogFile::NameFile(const log::ClockReading& now) {
  return NoThrow([&]() -> HRESULT {
    const bool longPath = templateFileName_.length() >= 4 &&
                          std::memcmp(templateFileName_.c_str(), kLongPathPrefix, 4) == 0;
    const size_t limit = longPath ? kLongFileNameSize : kFileNameSize;
    // Most names fit the first buffer; one that does not is expanded again
    // into a buffer that holds the longest name allowed.
    LogBytes bytes;
    std::ptrdiff_t length = log::kDoesNotFit;
    for (size_t size = kFileNameSize;; size = limit * kBytesPerCharacter) {
      bytes.reset(static_cast<char*>(log::AllocateBytes(size)));
      if (!bytes) return E_OUTOFMEMORY;
      // Name bytes are UTF-8 for what is not ASCII: so is the zone's name.
      length = log::ExpandDateTemplate(templateFileName_.c_str(), templateFileName_.length(),
                                       log::CalendarIn(now, CP_UTF8), bytes.get(), size);
      if (length != log::kDoesNotFit || size == limit * kBytesPerCharacter) break;
    }
    if (length <= 0) return Fail(kBadTemplate);
    const std::u16string name = NameFromBytes(bytes.get(), static_cast<size_t>(length));
    if (name.size() >= limit) return Fail(kBadTemplate);
    const size_t size = (name.size() + 1) * sizeof(wchar_t);
    fileName_.reset(static_cast<wchar_t*>(log::AllocateBytes(size)));
    if (!fileName_) return E_OUTOFMEMORY;
    std::memcpy(fileName_.get(), name.c_str(), size);
    return S_OK;
  });
}

HANDLE LogFile::OpenFile(DWORD disposition, DWORD share) const {
  const NameText name(fileName_.get(), std::wcslen(fileName_.get()));
  return CreateFileW(name.get(), FILE_APPEND_DATA, share, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE LogFile::OpenOrCreateFile(bool* created) {
  // Append-only access: every write lands whole at the end of the file,
  // also when other handles append to it. A new file is made with
  // create-new, which only one of several callers wins when they create the
  // same file at the same moment (objects of this process or of others):
  // only that one writes the header; the others open the file it made and
  // append to it. (Open-always is no such test everywhere: under Wine two
  // processes can both be told that they created the file.) The new file
  // is shared for reading only until its header is in (see OpenAt): the
  // others wait for that, so that the header comes first.
  auto openAlways = [&]() {
    *created = false;
    HANDLE h = INVALID_HANDLE_VALUE;
    const ULONGLONG start = GetTickCount64();
    for (int made = 0; made < kOpenAttempts;) {
      h = OpenFile(CREATE_NEW, FILE_SHARE_READ);
      if (h != INVALID_HANDLE_VALUE) {
        *created = true;
        return h;
      }
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return h;
      h = OpenFile(OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
      if (h != INVALID_HANDLE_VALUE) return h;
      if (GetLastError() == ERROR_FILE_NOT_FOUND) {
        ++made;  // removed between the two calls: made anew
      } else if (GetLastError() != ERROR_SHARING_VIOLATION ||
                 GetTickCount64() - start >= kHeaderWaitMilliseconds) {
        return h;
      } else {
        Sleep(1);  // another writes the header
      }
    }
    return h;
  };
  HANDLE h = openAlways();
  if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PATH_NOT_FOUND) return h;

  // Make the missing folders: every one after the name's root, each named
  // by the text before the separator that ends it. In the name's bytes a
  // separator is always the character itself (a look-alike such as U+FF3C
  // is not one).
  const std::string path =
      NameToBytes(reinterpret_cast<const char16_t*>(fileName_.get()), std::wcslen(fileName_.get()));
  const char* text = path.data();
  const size_t length = path.size();
  for (size_t end =
           log::NextFolderEnd(text, length, log::PathRootLength(text, length, nullptr), nullptr);
       end < length; end = log::NextFolderEnd(text, length, end + 1, nullptr)) {
    const std::u16string folder = NameFromBytes(text, end);
    const NameText name(Wide(folder), folder.size());
    CreateDirectoryW(name.get(), nullptr);  // existing folders fail harmlessly
  }
  return openAlways();
}

void LogFile::WriteFileBegin(const log::ClockReading& now) {
  if (!IsOpenFile() || !fileBegin_.set() || fileBegin_.empty()) return;
  char date[kDateBufferSize] = "";
  if (dateTimeFormat_.set()) {
    log::ExpandDateTemplate(dateTimeFormat_.c_str(), dateTimeFormat_.length(),
                            log::CalendarIn(now, static_cast<UINT>(codePage_)), date, sizeof date);
  }
  log::LineBuffer buffer;
  log::HeaderParts parts;
  parts.fileBegin = fileBegin_.c_str();
  parts.dateText = date;
  parts.fieldSeparator = fieldSeparator_.c_str();
  parts.fieldSeparatorLength = fieldSeparator_.length();
  parts.lineBegin = lineBegin_;
  parts.fieldsHeaders = fieldsHeaders_.get();
  log::ComposeFileBegin(buffer, parts);
  if (buffer.failed() || buffer.size() == 0) return;
  DWORD written = 0;
  log::WriteToFile(file_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &written);
}

HRESULT LogFile::WriteText(const char* bytes, size_t length, const log::ClockReading& now) {
  if (!IsOpenFile()) {
    RETURN_IF_FAILED(OpenAt(now));
  }
  DWORD written = 0;
  const DWORD asked = static_cast<DWORD>(length);
  if (!log::WriteToFile(file_.get(), bytes, asked, &written)) {
    const DWORD code = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return ReportSystemError(code);
  }
  // A write that stores part of the line reports success with a smaller
  // count (a full volume does): the system names no error for it.
  if (written != asked) return ReportSystemError(ERROR_DISK_FULL);
  return S_OK;
}

// Lines ----------------------------------------------------------------------

STDMETHODIMP LogFile::Log(SAFEARRAY* values) { return WriteLine(values, nullptr, 0); }

STDMETHODIMP LogFile::LogLine(BSTR line) {
  // A null string stands for the empty text.
  return WriteLine(nullptr, line ? line : L"", SysStringLen(line));
}

log::LineSettings LogFile::LineSettings() const {
  log::LineSettings settings;
  settings.fieldSeparator = fieldSeparator_.c_str();
  settings.fieldSeparatorLength = fieldSeparator_.length();
  settings.arraySeparator = arraySeparator_.c_str();
  settings.arraySeparatorLength = arraySeparator_.length();
  settings.dateTimeFormat = dateTimeFormat_.get();
  settings.dateTimeFormatLength = dateTimeFormat_.length();
  settings.encode = (encode_ & 0xFF) == 1;
  settings.codePage = static_cast<UINT>(codePage_);
  return settings;
}

ULONG LogFile::CountLine(const log::ClockReading& now) {
  logCounter_ = static_cast<LONG>(static_cast<ULONG>(logCounter_) + 1);
  // A new day closes the file; the line is written into the next one.
  const log::CalendarDate today{now.calendar.year, now.calendar.month, now.calendar.day};
  if (today != openDate_) {
    CloseFile();
    openDate_ = today;
  }
  return static_cast<ULONG>(logCounter_);
}

HRESULT LogFile::ReportLineFault(log::LineFault fault) {
  // Nothing of the line is written.
  switch (fault) {
    case log::LineFault::kNone:
      return S_OK;
    case log::LineFault::kTooDeep:
      return Fail(kTooDeep);
    case log::LineFault::kTooManyValues:
      return Fail(kTooManyValues);
    case log::LineFault::kTooLong:
      return Fail(kTooLong);
    case log::LineFault::kOutOfMemory:
      break;
  }
  return E_OUTOFMEMORY;
}

HRESULT LogFile::WriteLine(SAFEARRAY* values, const wchar_t* line, UINT lineLength) {
  Lock guard(lock_);
  log::ClockReading now;
  ReadClock(&now);  // the one reading of the clock for this line
  if (!IsOpenFile()) {
    RETURN_IF_FAILED(OpenAt(now));
  }
  // The line keeps its own copies of the settings: converting an object
  // value runs the object's code, which may set this object's properties.
  log::LineComposer composer(LineSettings());
  if (composer.fault() != log::LineFault::kNone) return ReportLineFault(composer.fault());
  const ULONG counter = CountLine(now);
  composer.AppendLineBegin(lineBegin_, counter, now, bases_, lineBeginTexts_);
  if (line) {
    composer.AppendText(line, lineLength);
  } else {
    composer.AppendValues(values);
  }
  const log::LineFault fault = composer.Finish();
  if (fault != log::LineFault::kNone) return ReportLineFault(fault);
  return WriteText(composer.data(), composer.size(), now);
}

// Dispatch of Log ------------------------------------------------------------

HRESULT LogFile::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT*, bool* handled) {
  static const DISPID kLogId = MemberId(L"Log");
  *handled = id == kLogId;
  if (!*handled) return S_OK;
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  const UINT count = params ? params->cArgs : 0;
  if (params && params->cNamedArgs) return DISP_E_NONAMEDARGS;
  if (count && !params->rgvarg) return E_INVALIDARG;

  // The arguments in script order (DISPPARAMS holds them in reverse), each
  // reference to a variant followed to its value. The array holds copies of
  // their own (strings, arrays, object references; references to other
  // types stay references): converting an object value runs the object's
  // code, which may change the caller's variables while the line is made.
  UniqueSafeArray array(SafeArrayCreateVector(VT_VARIANT, 0, count));
  if (!array) return E_OUTOFMEMORY;
  {
    SafeArrayData data(array.get());
    RETURN_IF_FAILED(data.status());
    VARIANT* slots = reinterpret_cast<VARIANT*>(data.data());
    for (UINT i = 0; i < count; ++i) {
      const VARIANT* arg = &params->rgvarg[count - 1 - i];
      const HRESULT copied = VariantCopy(&slots[i], const_cast<VARIANT*>(Deref(arg)));
      RETURN_IF_FAILED(copied);
    }
  }
  if (result) VariantInit(result);
  return ReportInvokeResult(Log(array.get()), excep);
}

}  // namespace corvane

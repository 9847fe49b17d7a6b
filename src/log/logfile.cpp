// The LogFile object: settings, file naming, opening and the header, and
// the composition of each line.
#include "log/logfile.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "frame/classes.h"
#include "log/portable/datetemplate.h"

namespace corvane {

namespace {

constexpr char kDefaultDateTimeFormat[] = "%Y-%m-%d+%H:%M:%S";
constexpr char kDefaultFieldSeparator[] = " ";
constexpr char kDefaultArraySeparator[] = "\a";
constexpr char kDefaultFileBegin[] =
    "#Software: Omnira Corvane log file\r\n#Version: 1.0\r\n#Date: %s\r\n#Fields:%s\r\n";
constexpr char kEmptyStringMark[] = "-";
constexpr char kEmptyMark[] = "-E";
constexpr char kNullMark[] = "-N";
constexpr char kNothingMark[] = "-O";
constexpr char kUnconvertibleMark[] = "-?";
constexpr char kNoTemplate[] =
    "Template for filename must be specified. (property TemplateFileName)";
constexpr char kBadTemplate[] = "Could not convert Template to FileName";

constexpr DISPID kDispidLog = 1;
constexpr size_t kFileNameSize = 260;
constexpr size_t kDateBufferSize = 32;
// Arrays nested deeper than this (possible only through references that
// lead back into themselves) are written as unconvertible.
constexpr int kMaxNesting = 64;
// Values one line may format, arrays' elements included.
constexpr size_t kMaxValuesPerLine = size_t{1} << 24;

// A copy of a text for the time of one line.
class OwnedText {
 public:
  OwnedText(const char* text, size_t length) : length_(length) {
    text_ = static_cast<char*>(log::AllocateBytes(length + 1));
    if (!text_) return;
    if (length) std::memcpy(text_, text, length);
    text_[length] = '\0';
  }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  ~OwnedText() { std::free(text_); }
  bool failed() const { return !text_; }
  const char* c_str() const { return text_; }
  size_t length() const { return length_; }

 private:
  char* text_;
  size_t length_;
};

ULONGLONG Ticks(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Follows references to variants, at most a bounded number of steps (a
// reference may lead back to itself); null when the chain does not end.
const VARIANT* FollowReferences(const VARIANT* v) {
  for (int i = 0; i < kMaxNesting && v; ++i) {
    if (V_VT(v) != (VT_BYREF | VT_VARIANT)) return v;
    v = V_VARIANTREF(v);
  }
  return nullptr;
}

void AppendNumber(log::LineBuffer& buffer, ULONGLONG value) {
  char digits[log::kNumberBufferSize];
  char* end = digits + sizeof digits;
  const char* first = log::FormatDecimal(value, end);
  buffer.Append(first, end - first);
}

// A difference written as an unsigned number; one that came out negative
// (a counter that ran backwards or failed) is written as 0.
ULONGLONG NonNegative(LONGLONG value) { return value < 0 ? 0 : static_cast<ULONGLONG>(value); }
// The decimal text of an integer value, written to end backwards; null for
// a value of any other type.
const char* IntegerText(const VARIANT* value, char* end) {
  LONGLONG n = 0;
  switch (V_VT(value)) {
    case VT_I1:
      n = V_I1(value);
      break;
    case VT_I2:
      n = V_I2(value);
      break;
    case VT_I4:
      n = V_I4(value);
      break;
    case VT_INT:
      n = V_INT(value);
      break;
    case VT_I8:
      n = V_I8(value);
      break;
    case VT_UI1:
      return log::FormatDecimal(V_UI1(value), end);
    case VT_UI2:
      return log::FormatDecimal(V_UI2(value), end);
    case VT_UI4:
      return log::FormatDecimal(V_UI4(value), end);
    case VT_UINT:
      return log::FormatDecimal(V_UINT(value), end);
    case VT_UI8:
      return log::FormatDecimal(V_UI8(value), end);
    default:
      return nullptr;
  }
  const ULONGLONG magnitude = n < 0 ? 0 - static_cast<ULONGLONG>(n) : static_cast<ULONGLONG>(n);
  char* first = log::FormatDecimal(magnitude, end);
  if (n < 0) *--first = '-';
  return first;
}

// The platform's text for a double that is a short exact decimal, without
// the platform's slow round trip: digits with the user's decimal separator
// (the locale that the platform's conversion uses). Null where the value or
// the locale's signs need the platform itself.
const char* DoubleText(double value, char* end) {
  wchar_t separator[4];
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) != 2 ||
      separator[0] < 0x21 || separator[0] > 0x7E) {
    return nullptr;
  }
  if (value < 0) {
    wchar_t minus[4];
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SNEGATIVESIGN, minus, 4) != 2 ||
        minus[0] != L'-') {
      return nullptr;
    }
  }
  return log::FormatShortDecimal(value, static_cast<char>(separator[0]), end);
}

ULONGLONG Elapsed(ULONGLONG now, ULONGLONG base) { return now < base ? 0 : now - base; }

}  // namespace

HRESULT CreateLogFile(IUnknown* outer, REFIID iid, void** out) {
  return LogFile::Create(outer, iid, out);
}

LONGLONG ScaledPerfCounter(double scale) {
  // Cached for the process once known; racing first calls store the same
  // value, and a failed query is asked again next time.
  static volatile double frequency = 0;
  if (frequency == 0) {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart == 0) return 0;
    frequency = static_cast<double>(f.QuadPart);
  }
  LARGE_INTEGER counter;
  if (!QueryPerformanceCounter(&counter)) return 0;
  return static_cast<LONGLONG>(static_cast<double>(counter.QuadPart) * scale / frequency);
}

// LogText --------------------------------------------------------------------

void LogText::Reset() {
  if (owned_) std::free(const_cast<char*>(text_));
  text_ = nullptr;
  length_ = 0;
  owned_ = false;
}

bool LogText::Assign(const char* text, size_t length) {
  Reset();
  char* copy = static_cast<char*>(log::AllocateBytes(length + 1));
  if (!copy) return false;
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  text_ = copy;
  length_ = length;
  owned_ = true;
  return true;
}

// Object and properties ------------------------------------------------------

LogFile::LogFile()
    : dateTimeFormat_(kDefaultDateTimeFormat),
      fieldSeparator_(kDefaultFieldSeparator),
      arraySeparator_(kDefaultArraySeparator),
      fileBegin_(kDefaultFileBegin) {}

LogFile::~LogFile() { CloseFile(); }

HRESULT LogFile::ReportError(HRESULT code, const char* message) {
  // A code above 0x80040000 is already an HRESULT of the library's own;
  // anything else is a system error code.
  if (static_cast<ULONG>(code) > 0x80040000u) return Fail(message, code);
  return ReportSystemError(static_cast<DWORD>(code));
}

HRESULT LogFile::GetStringProperty(const LogText& text, BSTR* result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  const int length = static_cast<int>(text.length());
  const int chars = length ? MultiByteToWideChar(CP_ACP, 0, text.c_str(), length, nullptr, 0) : 0;
  BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(chars));
  if (!s) return E_OUTOFMEMORY;
  if (chars) MultiByteToWideChar(CP_ACP, 0, text.c_str(), length, s, chars);
  s[chars] = L'\0';
  *result = s;
  return S_OK;
}

HRESULT LogFile::SetStringProperty(BSTR value, LogText& field) {
  field.Reset();
  if (!value) return S_OK;  // a null string: the property becomes unset
  // Up to the first NUL character.
  const int length = static_cast<int>(wcsnlen(value, SysStringLen(value)));
  const int bytes =
      length ? WideCharToMultiByte(CP_ACP, 0, value, length, nullptr, 0, nullptr, nullptr) : 0;
  char* converted = static_cast<char*>(log::AllocateBytes(static_cast<size_t>(bytes) + 1));
  if (!converted) return ReportError(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  if (bytes) WideCharToMultiByte(CP_ACP, 0, value, length, converted, bytes, nullptr, nullptr);
  const bool stored = field.Assign(converted, static_cast<size_t>(bytes));
  std::free(converted);
  return stored ? S_OK : ReportError(ERROR_NOT_ENOUGH_MEMORY, nullptr);
}

STDMETHODIMP LogFile::get_FileName(BSTR* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  const int length = fileName_ ? static_cast<int>(std::strlen(fileName_)) : 0;
  const int chars = length ? MultiByteToWideChar(CP_ACP, 0, fileName_, length, nullptr, 0) : 0;
  *result = SysAllocStringLen(nullptr, static_cast<UINT>(chars));
  if (!*result) return E_OUTOFMEMORY;
  if (chars) MultiByteToWideChar(CP_ACP, 0, fileName_, length, *result, chars);
  (*result)[chars] = L'\0';
  return S_OK;
}

STDMETHODIMP LogFile::get_IsOpen(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  Lock guard(lock_);
  *result = IsOpenFile() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP LogFile::get_TemplateFileName(BSTR* result) {
  Lock guard(lock_);
  return GetStringProperty(templateFileName_, result);
}

STDMETHODIMP LogFile::put_TemplateFileName(BSTR value) {
  Lock guard(lock_);
  CloseFile();
  return SetStringProperty(value, templateFileName_);
}

STDMETHODIMP LogFile::get_DateTimeFormat(BSTR* result) {
  Lock guard(lock_);
  return GetStringProperty(dateTimeFormat_, result);
}

STDMETHODIMP LogFile::put_DateTimeFormat(BSTR value) {
  Lock guard(lock_);
  return SetStringProperty(value, dateTimeFormat_);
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
  return GetStringProperty(fieldSeparator_, result);
}

STDMETHODIMP LogFile::put_FieldSeparator(BSTR value) {
  Lock guard(lock_);
  return SetStringProperty(value, fieldSeparator_);
}

STDMETHODIMP LogFile::get_ArraySeparator(BSTR* result) {
  Lock guard(lock_);
  return GetStringProperty(arraySeparator_, result);
}

STDMETHODIMP LogFile::put_ArraySeparator(BSTR value) {
  Lock guard(lock_);
  return SetStringProperty(value, arraySeparator_);
}

STDMETHODIMP LogFile::get_FieldsHeaders(BSTR* result) {
  Lock guard(lock_);
  return GetStringProperty(fieldsHeaders_, result);
}

STDMETHODIMP LogFile::put_FieldsHeaders(BSTR value) {
  Lock guard(lock_);
  return SetStringProperty(value, fieldsHeaders_);
}

STDMETHODIMP LogFile::get_FileBegin(BSTR* result) {
  Lock guard(lock_);
  return GetStringProperty(fileBegin_, result);
}

STDMETHODIMP LogFile::put_FileBegin(BSTR value) {
  Lock guard(lock_);
  return SetStringProperty(value, fileBegin_);
}

STDMETHODIMP LogFile::get_micshrCounter(CY* result) {
  if (!result) return E_POINTER;
  // Microseconds with four decimals: the currency's units of 1/10000.
  result->int64 = ScaledPerfCounter(1e10);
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

// Opening and closing --------------------------------------------------------

void LogFile::CloseFile() {
  if (IsOpenFile()) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  std::free(fileName_);
  fileName_ = nullptr;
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
  if (!templateFileName_.set()) return ReportError(kLibError1, kNoTemplate);
  CloseFile();
  fileName_ = static_cast<char*>(log::AllocateBytes(kFileNameSize));
  if (!fileName_) return E_OUTOFMEMORY;
  const std::ptrdiff_t length =
      log::ExpandDateTemplate(templateFileName_.c_str(), templateFileName_.length(), now.calendar,
                              fileName_, kFileNameSize);
  if (length <= 0) {
    CloseFile();
    return ReportError(kLibError1, kBadTemplate);
  }
  bool created = false;
  file_ = OpenOrCreateFile(&created);
  if (!IsOpenFile()) {
    // A failure without a code must not read as success.
    const DWORD code = GetLastError() ? GetLastError() : ERROR_OPEN_FAILED;
    CloseFile();
    return ReportError(static_cast<HRESULT>(code), nullptr);
  }
  if (created) WriteFileBegin(now);

  // The time bases of the elapsed-time fields.
  LARGE_INTEGER counter;
  openPerfCounter_ = QueryPerformanceCounter(&counter) ? counter.QuadPart : 0;
  FILETIME creation, exit, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
    openProcessKernelTime_ = Ticks(kernel);
    openProcessUserTime_ = Ticks(user);
  }
  openMicroseconds_ = ScaledPerfCounter(1e6);
  openMilliseconds_ = ScaledPerfCounter(1e3);
  openTickCount_ = GetTickCount();
  logCounter_ = 0;
  openDate_ = {now.calendar.year, now.calendar.month, now.calendar.day};
  return S_OK;
}

HANDLE LogFile::OpenOrCreateFile(bool* created) {
  // Append-only access: every write lands whole at the end of the file,
  // also when other handles append to it. Opening and creating is one step;
  // only the call that created the file writes its header.
  auto openAlways = [&]() {
    HANDLE h = CreateFileA(fileName_, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    *created = h != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
    return h;
  };
  HANDLE h = openAlways();
  if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PATH_NOT_FOUND) return h;

  // Make the missing folders: each prefix that ends before a '\' or '/',
  // from the fourth byte on (past a drive prefix such as "C:\"). The second
  // byte of a double-byte character is never taken for a separator.
  char path[kFileNameSize];
  std::memcpy(path, fileName_, kFileNameSize);
  for (size_t i = 0; path[i]; ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i]))) {
      if (!path[i + 1]) break;
      ++i;
      continue;
    }
    if (i >= 3 && (path[i] == '\\' || path[i] == '/')) {
      const char separator = path[i];
      path[i] = '\0';
      CreateDirectoryA(path, nullptr);  // existing folders fail harmlessly
      path[i] = separator;
    }
  }
  return openAlways();
}

void LogFile::WriteFileBegin(const log::ClockReading& now) {
  if (!IsOpenFile() || !fileBegin_.set() || fileBegin_.empty()) return;
  char date[kDateBufferSize] = "";
  if (dateTimeFormat_.set()) {
    log::ExpandDateTemplate(dateTimeFormat_.c_str(), dateTimeFormat_.length(), now.calendar, date,
                            sizeof date);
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
  WriteFile(file_, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr);
}

HRESULT LogFile::WriteText(const log::LineBuffer& buffer, const log::ClockReading& now) {
  if (!IsOpenFile()) {
    const HRESULT hr = OpenAt(now);
    if (FAILED(hr)) return hr;
  }
  DWORD written = 0;
  if (!WriteFile(file_, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr)) {
    const DWORD code = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return ReportError(static_cast<HRESULT>(code), nullptr);
  }
  return S_OK;
}

// Lines ----------------------------------------------------------------------

STDMETHODIMP LogFile::Log(SAFEARRAY* values) { return WriteLine(values, nullptr, 0); }

STDMETHODIMP LogFile::LogLine(BSTR line) {
  // A null string stands for the empty text.
  return WriteLine(nullptr, line ? line : L"", SysStringLen(line));
}

HRESULT LogFile::WriteLine(SAFEARRAY* values, const wchar_t* line, UINT lineLength) {
  Lock guard(lock_);
  log::ClockReading now;
  ReadClock(&now);  // the one reading of the clock for this line
  if (!IsOpenFile()) {
    const HRESULT hr = OpenAt(now);
    if (FAILED(hr)) return hr;
  }
  // The line keeps its own copies of the separators: converting an object
  // value runs the object's code, which may set this object's properties.
  OwnedText fieldSeparator(fieldSeparator_.c_str(), fieldSeparator_.length());
  OwnedText arraySeparator(arraySeparator_.c_str(), arraySeparator_.length());
  if (fieldSeparator.failed() || arraySeparator.failed()) return E_OUTOFMEMORY;
  lineArraySeparator_ = arraySeparator.c_str();
  lineArraySeparatorLength_ = arraySeparator.length();
  valuesLeft_ = kMaxValuesPerLine;
  log::LineBuffer buffer(fieldSeparator.c_str(), fieldSeparator.length());
  AppendLineBegin(buffer, lineBegin_, now);
  if (line) {
    AppendWide(buffer, line, lineLength, Encoding());
  } else {
    AppendValues(buffer, values, 0);
  }
  lineArraySeparator_ = nullptr;
  lineArraySeparatorLength_ = 0;
  buffer.SuppressSeparator();
  buffer.Append("\r\n", 2);
  if (buffer.failed()) return E_OUTOFMEMORY;  // nothing is written
  return WriteText(buffer, now);
}

void LogFile::AppendDate(log::LineBuffer& buffer, const char* format, size_t length,
                         const log::CalendarTime& time) {
  char text[kDateBufferSize];
  const std::ptrdiff_t n = log::ExpandDateTemplate(format, length, time, text, sizeof text);
  if (n == log::kDoesNotFit) {
    buffer.Append(format, 0);  // the separator alone
  } else {
    buffer.Append(text, n);  // an empty text adds nothing
  }
}

void LogFile::AppendLineBegin(log::LineBuffer& buffer, int32_t fields,
                              const log::ClockReading& now) {
  logCounter_ = static_cast<LONG>(static_cast<ULONG>(logCounter_) + 1);
  // A new day closes the file; the line is written into the next one.
  const log::CalendarDate today{now.calendar.year, now.calendar.month, now.calendar.day};
  if (today != openDate_) {
    CloseFile();
    openDate_ = today;
  }
  if ((fields & log::kBlDate) && dateTimeFormat_.set()) {
    // The date alone, as the extended log format writes a date field.
    static const char kDateOnly[] = "%Y-%m-%d";
    AppendDate(buffer, kDateOnly, sizeof kDateOnly - 1, now.calendar);
  }
  if ((fields & log::kBlDateTime) && dateTimeFormat_.set()) {
    AppendDate(buffer, dateTimeFormat_.c_str(), dateTimeFormat_.length(), now.calendar);
  }
  if (fields & log::kBlTime) {
    static const char kTimeOnly[] = "%H:%M:%S";
    AppendDate(buffer, kTimeOnly, sizeof kTimeOnly - 1, now.calendar);
  }
  if (fields & log::kBlCounter) AppendNumber(buffer, static_cast<ULONG>(logCounter_));
  if (fields & log::kBlTickCount) AppendNumber(buffer, GetTickCount() - openTickCount_);
  if (fields & (log::kBlMillisecond | log::kBlMicrosecond)) {
    if (fields & log::kBlMillisecond) {
      AppendNumber(buffer, NonNegative(ScaledPerfCounter(1e3) - openMilliseconds_));
    }
    if (fields & log::kBlMicrosecond) {
      AppendNumber(buffer, NonNegative(ScaledPerfCounter(1e6) - openMicroseconds_));
    }
  }
  if (fields & log::kBlPerfCounter) {
    LARGE_INTEGER counter;
    const LONGLONG now64 = QueryPerformanceCounter(&counter) ? counter.QuadPart : openPerfCounter_;
    AppendNumber(buffer, NonNegative(now64 - openPerfCounter_));
  }
  if (fields & log::kBlProcessId) AppendNumber(buffer, GetCurrentProcessId());
  if (fields & (log::kBlProcessKernelTime | log::kBlProcessUserTime)) {
    FILETIME creation, exit, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
      const ULONGLONG units = static_cast<ULONGLONG>(timeUnitsPerMs_);
      if (fields & log::kBlProcessKernelTime) {
        AppendNumber(buffer, Elapsed(Ticks(kernel), openProcessKernelTime_) / units);
      }
      if (fields & log::kBlProcessUserTime) {
        AppendNumber(buffer, Elapsed(Ticks(user), openProcessUserTime_) / units);
      }
    }
  }
  if (fields & log::kBlThreadId) AppendNumber(buffer, GetCurrentThreadId());
  if (fields & (log::kBlThreadKernelTime | log::kBlThreadUserTime)) {
    FILETIME creation, exit, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) {
      const ULONGLONG units = static_cast<ULONGLONG>(timeUnitsPerMs_);
      if (fields & log::kBlThreadKernelTime) AppendNumber(buffer, Ticks(kernel) / units);
      if (fields & log::kBlThreadUserTime) AppendNumber(buffer, Ticks(user) / units);
    }
  }
}

void LogFile::AppendWide(log::LineBuffer& buffer, const wchar_t* text, size_t length, bool encode) {
  if (length == 0 || text[0] == L'\0') return;  // nothing, not even the separator
  const int chars = static_cast<int>(length);
  // Short texts are converted on the stack; longer ones (or ones whose
  // conversion would not fit) through a heap buffer released at once.
  char small[32];
  if (length <= 30) {
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, text, chars, small, sizeof small, nullptr, nullptr);
    if (bytes > 0) {
      buffer.Append(small, bytes, encode);
      return;
    }
  }
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, chars, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  char* converted = static_cast<char*>(log::AllocateBytes(static_cast<size_t>(bytes)));
  if (!converted) {
    buffer.MarkFailed();
    return;
  }
  WideCharToMultiByte(CP_ACP, 0, text, chars, converted, bytes, nullptr, nullptr);
  buffer.Append(converted, bytes, encode);
  std::free(converted);
}

void LogFile::AppendValues(log::LineBuffer& buffer, SAFEARRAY* values, int depth) {
  if (!values || SafeArrayGetDim(values) < 1 || values->cbElements != sizeof(VARIANT)) return;
  LONG lower = 0, upper = 0;
  if (FAILED(SafeArrayGetLBound(values, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(values, 1, &upper)) || upper < lower) {
    return;
  }
  // The first dimension's count of elements, from the first in storage
  // order, but never more than the array holds in all its dimensions.
  LONGLONG count = static_cast<LONGLONG>(upper) - lower + 1;
  ULONGLONG held = 1;
  for (USHORT d = 0; d < values->cDims && held; ++d) held *= values->rgsabound[d].cElements;
  if (static_cast<ULONGLONG>(count) > held) count = static_cast<LONGLONG>(held);
  if (FAILED(SafeArrayLock(values))) return;
  const VARIANT* elements = static_cast<const VARIANT*>(values->pvData);
  for (LONGLONG i = 0; i < count && elements && !buffer.failed(); ++i) {
    AppendValue(buffer, &elements[i], depth);
  }
  SafeArrayUnlock(values);
}

void LogFile::AppendValue(log::LineBuffer& buffer, const VARIANT* value, int depth) {
  // Arrays that hold themselves several times over would take for ever:
  // a line has a budget of values.
  if (valuesLeft_ == 0) {
    buffer.MarkFailed();
    return;
  }
  --valuesLeft_;
  value = FollowReferences(value);
  if (!value || depth > kMaxNesting) {
    buffer.Append(kUnconvertibleMark, -1);
    return;
  }
  const VARTYPE type = V_VT(value);
  switch (type) {
    case VT_EMPTY:
      buffer.Append(kEmptyMark, -1);
      return;
    case VT_NULL:
      buffer.Append(kNullMark, -1);
      return;
    case VT_DATE: {
      if (!dateTimeFormat_.set()) return;
      SYSTEMTIME st;
      if (!VariantTimeToSystemTime(V_DATE(value), &st)) {
        buffer.Append(kUnconvertibleMark, -1);
        return;
      }
      log::CalendarTime time;  // the date's own value; no zone
      time.year = st.wYear;
      time.month = st.wMonth;
      time.day = st.wDay;
      time.hour = st.wHour;
      time.minute = st.wMinute;
      time.second = st.wSecond;
      AppendDate(buffer, dateTimeFormat_.c_str(), dateTimeFormat_.length(), time);
      return;
    }
    case VT_BSTR:
      if (SysStringLen(V_BSTR(value)) == 0) {
        buffer.Append(kEmptyStringMark, -1);
      } else {
        AppendWide(buffer, V_BSTR(value), SysStringLen(V_BSTR(value)), Encoding());
      }
      return;
    default:
      break;
  }
  const bool arrayOfVariants = type == (VT_ARRAY | VT_VARIANT);
  if (arrayOfVariants || type == (VT_BYREF | VT_ARRAY | VT_VARIANT)) {
    SAFEARRAY* array =
        arrayOfVariants ? V_ARRAY(value) : (V_ARRAYREF(value) ? *V_ARRAYREF(value) : nullptr);
    if (!array || array->cbElements == sizeof(VARIANT)) {
      const char* outerSeparator = buffer.separator();
      const size_t outerLength = buffer.separatorLength();
      buffer.Append("[", 1);
      buffer.SuppressSeparator();
      buffer.SetSeparator(lineArraySeparator_, lineArraySeparatorLength_);
      AppendValues(buffer, array, depth + 1);
      buffer.SuppressSeparator();
      buffer.Append("]", 1);
      buffer.SetSeparator(outerSeparator, outerLength);
      return;
    }
  }
  // Integers: the decimal digits that the platform's conversion gives,
  // written here without its round trip through a string.
  char digits[log::kNumberBufferSize];
  char* const digitsEnd = digits + sizeof digits;
  if (const char* first = IntegerText(value, digitsEnd)) {
    buffer.Append(first, digitsEnd - first, Encoding());
    return;
  }
  if (type == VT_R8) {
    if (const char* first = DoubleText(V_R8(value), digitsEnd)) {
      buffer.Append(first, digitsEnd - first, Encoding());
      return;
    }
  }

  const bool object = type == VT_DISPATCH;
  if (object && !V_DISPATCH(value)) {
    buffer.Append(kNothingMark, -1);
    return;
  }
  if (object) {
    buffer.Append("{", 1);
    buffer.SuppressSeparator();
  }
  // Everything else as the platform converts it to text (an object by its
  // default value).
  UniqueVariant text;
  if (FAILED(VariantChangeType(text.get(), const_cast<VARIANT*>(value), 0, VT_BSTR))) {
    buffer.Append(kUnconvertibleMark, -1);
  } else if (SysStringLen(V_BSTR(text.get())) == 0) {
    buffer.Append(kEmptyStringMark, -1);
  } else {
    AppendWide(buffer, V_BSTR(text.get()), SysStringLen(V_BSTR(text.get())), Encoding());
  }
  if (object) {
    buffer.SuppressSeparator();
    buffer.Append("}", 1);
  }
}

// Dispatch of Log ------------------------------------------------------------

HRESULT LogFile::InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT*, bool* handled) {
  *handled = id == kDispidLog;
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
    if (FAILED(data.status())) return data.status();
    VARIANT* slots = reinterpret_cast<VARIANT*>(data.data());
    for (UINT i = 0; i < count; ++i) {
      const VARIANT* arg = &params->rgvarg[count - 1 - i];
      const VARIANT* target = FollowReferences(arg);
      const HRESULT copied = VariantCopy(&slots[i], const_cast<VARIANT*>(target ? target : arg));
      if (FAILED(copied)) return copied;
    }
  }
  const HRESULT hr = Log(array.get());
  if (result) VariantInit(result);
  if (SUCCEEDED(hr)) return hr;
  if (excep) {
    std::memset(excep, 0, sizeof *excep);
    excep->scode = hr;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
      info->GetSource(&excep->bstrSource);
      info->GetDescription(&excep->bstrDescription);
      info->GetHelpFile(&excep->bstrHelpFile);
      info->GetHelpContext(&excep->dwHelpContext);
      info->Release();
    }
  }
  return DISP_E_EXCEPTION;
}

}  // namespace corvane

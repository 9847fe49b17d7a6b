#include "log/linecomposer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/raii.h"
#include "frame/values.h"
#include "log/logmemory.h"
#include "log/portable/logformat.h"

namespace corvane::log {

namespace {

constexpr char kEmptyStringMark[] = "-";
constexpr char kEmptyMark[] = "-E";
constexpr char kNullMark[] = "-N";
constexpr char kNothingMark[] = "-O";
constexpr char kUnconvertibleMark[] = "-?";
constexpr size_t kDateBufferSize = 32;

// A difference written as an unsigned number; one that came out negative
// (a counter that ran backwards or failed) is written as 0.
ULONGLONG NonNegative(LONGLONG value) { return value < 0 ? 0 : static_cast<ULONGLONG>(value); }

// One write call takes at most MAXDWORD bytes.
bool FitsOneWrite(size_t bytes) {
  if constexpr (sizeof(size_t) > sizeof(DWORD)) return bytes <= MAXDWORD;
  return true;
}

ULONGLONG Elapsed(ULONGLONG now, ULONGLONG base) { return now < base ? 0 : now - base; }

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
      return FormatDecimal(V_UI1(value), end);
    case VT_UI2:
      return FormatDecimal(V_UI2(value), end);
    case VT_UI4:
      return FormatDecimal(V_UI4(value), end);
    case VT_UINT:
      return FormatDecimal(V_UINT(value), end);
    case VT_UI8:
      return FormatDecimal(V_UI8(value), end);
    default:
      return nullptr;
  }
  const ULONGLONG magnitude = n < 0 ? 0 - static_cast<ULONGLONG>(n) : static_cast<ULONGLONG>(n);
  char* first = FormatDecimal(magnitude, end);
  if (n < 0) *--first = '-';
  return first;
}

// The user's decimal separator (0 when it is not one printable ASCII
// character) and whether the negative sign is '-', as the platform's
// conversion uses them. Asking the locale costs about as much as writing the
// rest of a line, so the answer is kept for a second: a change of the
// user's settings shows in the lines of the next second.
struct NumberSigns {
  char separator = 0;
  bool plainMinus = false;
};
NumberSigns UserNumberSigns() {
  // The tick count of the reading (from bit 16), the minus (bit 8) and the
  // separator (bits 0-7); 0 before the first reading (the tick kept is odd).
  static std::atomic<uint64_t> kept{0};
  const uint64_t now = GetTickCount64();
  uint64_t value = kept.load(std::memory_order_relaxed);
  if (value == 0 || now - (value >> 16) >= 1000) {
    wchar_t separator[4], minus[4];
    const bool printable =
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) == 2 &&
        separator[0] >= 0x21 && separator[0] <= 0x7E;
    const bool plainMinus =
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SNEGATIVESIGN, minus, 4) == 2 &&
        minus[0] == L'-';
    value = (now | 1) << 16 | (plainMinus ? 0x100u : 0u) |
            (printable ? static_cast<uint64_t>(separator[0]) : 0u);
    kept.store(value, std::memory_order_relaxed);
  }
  return {static_cast<char>(value & 0xFF), (value & 0x100) != 0};
}

// The platform's text for a double that is a short exact decimal, without
// the platform's slow round trip: digits with the user's decimal separator
// (the locale that the platform's conversion uses). Null where the value or
// the locale's signs need the platform itself.
const char* DoubleText(double value, char* end) {
  const NumberSigns signs = UserNumberSigns();
  if (signs.separator == 0 || (value < 0 && !signs.plainMinus)) return nullptr;
  return FormatShortDecimal(value, signs.separator, end);
}

}  // namespace

// Copy -----------------------------------------------------------------------

LineComposer::Copy::Copy(const char* text, size_t length) : text_(inline_), length_(length) {
  if (length >= sizeof inline_) text_ = static_cast<char*>(AllocateBytes(length + 1));
  if (!text_) return;
  if (length) std::memcpy(text_, text, length);
  text_[length] = '\0';
}

LineComposer::Copy::~Copy() {
  if (text_ != inline_) std::free(text_);
}

// The line -------------------------------------------------------------------

LineComposer::LineComposer(const LineSettings& settings)
    : fieldSeparator_(settings.fieldSeparator, settings.fieldSeparatorLength),
      arraySeparator_(settings.arraySeparator, settings.arraySeparatorLength),
      dateTimeFormat_(settings.dateTimeFormat ? settings.dateTimeFormat : "",
                      settings.dateTimeFormatLength),
      hasDateTimeFormat_(settings.dateTimeFormat != nullptr),
      encode_(settings.encode),
      codePage_(settings.codePage),
      buffer_(fieldSeparator_.get(), fieldSeparator_.length()) {
  if (fieldSeparator_.failed() || arraySeparator_.failed() || dateTimeFormat_.failed()) {
    Fail(LineFault::kOutOfMemory);
  }
}

void LineComposer::Fail(LineFault fault) {
  if (fault_ == LineFault::kNone) fault_ = fault;
  buffer_.MarkFailed();  // nothing more is composed
}

LineFault LineComposer::Finish() {
  buffer_.SuppressSeparator();
  buffer_.Append("\r\n", 2);
  if (fault_ == LineFault::kNone && buffer_.failed()) fault_ = LineFault::kOutOfMemory;
  if (fault_ == LineFault::kNone && !FitsOneWrite(buffer_.size())) fault_ = LineFault::kTooLong;
  return fault_;
}

void LineComposer::AppendNumber(ULONGLONG value) {
  char digits[kNumberBufferSize];
  char* end = digits + sizeof digits;
  const char* first = FormatDecimal(value, end);
  buffer_.Append(first, end - first);
}

void LineComposer::AppendDateText(std::ptrdiff_t length, const char* text) {
  if (length == kDoesNotFit) {
    buffer_.Append("-", 0);  // the separator alone
  } else {
    buffer_.Append(text, length);  // an empty text adds nothing
  }
}

void LineComposer::AppendCachedDate(DateTextCache& cache, const char* format, size_t length,
                                    const CalendarTime& time) {
  const char* text = nullptr;
  const std::ptrdiff_t n = cache.Expand(format, length, time, &text);
  AppendDateText(n, text);
}

void LineComposer::AppendDate(const CalendarTime& time) {
  char text[kDateBufferSize];
  const std::ptrdiff_t n =
      ExpandDateTemplate(dateTimeFormat_.get(), dateTimeFormat_.length(), time, text, sizeof text);
  AppendDateText(n, text);
}

void LineComposer::AppendLineBegin(int32_t fields, ULONG counter, const ClockReading& now,
                                   const TimeBases& bases, LineBeginTexts& texts) {
  const CalendarTime calendar = CalendarIn(now, codePage_);  // its zone name in the code page
  if ((fields & kBlDate) && hasDateTimeFormat_) {
    // The date alone, as the extended log format writes a date field.
    static const char kDateOnly[] = "%Y-%m-%d";
    AppendCachedDate(texts.date, kDateOnly, sizeof kDateOnly - 1, calendar);
  }
  if ((fields & kBlDateTime) && hasDateTimeFormat_) {
    AppendCachedDate(texts.dateTime, dateTimeFormat_.get(), dateTimeFormat_.length(), calendar);
  }
  if (fields & kBlTime) {
    static const char kTimeOnly[] = "%H:%M:%S";
    AppendCachedDate(texts.time, kTimeOnly, sizeof kTimeOnly - 1, calendar);
  }
  if (fields & kBlCounter) AppendNumber(counter);
  if (fields & kBlTickCount) AppendNumber(GetTickCount() - bases.tickCount);
  if (fields & kBlMillisecond) {
    AppendNumber(NonNegative(ScaledPerfCounter(1e3) - bases.milliseconds));
  }
  if (fields & kBlMicrosecond) {
    AppendNumber(NonNegative(ScaledPerfCounter(1e6) - bases.microseconds));
  }
  if (fields & kBlPerfCounter) {
    LARGE_INTEGER counterNow;
    const LONGLONG raw =
        QueryPerformanceCounter(&counterNow) ? counterNow.QuadPart : bases.perfCounter;
    AppendNumber(NonNegative(raw - bases.perfCounter));
  }
  const ULONGLONG units = static_cast<ULONGLONG>(bases.timeUnitsPerMs);
  if (fields & kBlProcessId) AppendNumber(GetCurrentProcessId());
  if (fields & (kBlProcessKernelTime | kBlProcessUserTime)) {
    FILETIME creation, exit, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
      if (fields & kBlProcessKernelTime) {
        AppendNumber(Elapsed(Ticks(kernel), bases.processKernelTime) / units);
      }
      if (fields & kBlProcessUserTime) {
        AppendNumber(Elapsed(Ticks(user), bases.processUserTime) / units);
      }
    }
  }
  if (fields & kBlThreadId) AppendNumber(GetCurrentThreadId());
  if (fields & (kBlThreadKernelTime | kBlThreadUserTime)) {
    FILETIME creation, exit, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) {
      if (fields & kBlThreadKernelTime) AppendNumber(Ticks(kernel) / units);
      if (fields & kBlThreadUserTime) AppendNumber(Ticks(user) / units);
    }
  }
}

void LineComposer::AppendWide(const wchar_t* text, size_t length, bool encode) {
  if (length == 0 || text[0] == L'\0') return;  // nothing, not even the separator
  // Texts of plain ASCII, the usual case, are the same bytes in every ANSI
  // code page and in UTF-8: copied on the stack without asking the system.
  char small[256];
  if (length <= sizeof small) {
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) {
      ascii = text[i] < 0x80;
      small[i] = static_cast<char>(text[i]);
    }
    if (ascii) {
      buffer_.Append(small, static_cast<std::ptrdiff_t>(length), encode);
      return;
    }
  }
  const int chars = static_cast<int>(length);
  // Other short texts are converted on the stack too; longer ones (or ones
  // whose conversion would not fit) through a heap buffer released at once.
  // Never by best fit: a character the code page lacks becomes its default
  // character ("?" in the ANSI code pages), not a look-alike.
  DWORD error = 0;
  const int fitted = TextToCodePage(codePage_, text, chars, Unrepresentable::kReplace, small,
                                    sizeof small, &error);
  if (fitted > 0) {
    buffer_.Append(small, fitted, encode);
    return;
  }
  const int bytes =
      TextToCodePage(codePage_, text, chars, Unrepresentable::kReplace, nullptr, 0, &error);
  if (bytes <= 0) return;
  const LogBytes converted(static_cast<char*>(AllocateBytes(static_cast<size_t>(bytes))));
  if (!converted) {
    Fail(LineFault::kOutOfMemory);
    return;
  }
  TextToCodePage(codePage_, text, chars, Unrepresentable::kReplace, converted.get(), bytes, &error);
  buffer_.Append(converted.get(), bytes, encode);
}

void LineComposer::AppendArrayElements(SAFEARRAY* values, int depth) {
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
  for (LONGLONG i = 0; i < count && elements && !buffer_.failed(); ++i) {
    AppendValue(&elements[i], depth);
  }
  SafeArrayUnlock(values);
}

// An array of values in brackets, its members separated by ArraySeparator;
// depth is the number of arrays around it.
void LineComposer::AppendArray(SAFEARRAY* array, int depth) {
  if (depth >= kMaxArrayNesting) {
    Fail(LineFault::kTooDeep);
    return;
  }
  const char* outerSeparator = buffer_.separator();
  const size_t outerLength = buffer_.separatorLength();
  buffer_.Append("[", 1);
  buffer_.SuppressSeparator();
  buffer_.SetSeparator(arraySeparator_.get(), arraySeparator_.length());
  AppendArrayElements(array, depth + 1);
  buffer_.SuppressSeparator();
  buffer_.Append("]", 1);
  buffer_.SetSeparator(outerSeparator, outerLength);
}

void LineComposer::AppendValue(const VARIANT* value, int depth) {
  // Arrays that hold one another several times over would take for ever:
  // a line has a budget of values.
  if (valuesLeft_ == 0) {
    Fail(LineFault::kTooManyValues);
    return;
  }
  --valuesLeft_;
  value = Deref(value);
  if (AppendMarkOrString(value) || AppendArrayValue(value, depth) || AppendNumberValue(value)) {
    return;
  }
  AppendAsText(value);
}

// Empty, Null, a reference without a value, a date and a string.
bool LineComposer::AppendMarkOrString(const VARIANT* value) {
  switch (V_VT(value)) {
    case VT_BYREF | VT_VARIANT:  // a reference that leads back to itself has no value
      buffer_.Append(kUnconvertibleMark, -1);
      return true;
    case VT_EMPTY:
      buffer_.Append(kEmptyMark, -1);
      return true;
    case VT_NULL:
      buffer_.Append(kNullMark, -1);
      return true;
    case VT_DATE:
      if (hasDateTimeFormat_) AppendDateValue(V_DATE(value));
      return true;
    case VT_BSTR:
      if (SysStringLen(V_BSTR(value)) == 0) {
        buffer_.Append(kEmptyStringMark, -1);
      } else {
        AppendWide(V_BSTR(value), SysStringLen(V_BSTR(value)), encode_);
      }
      return true;
    default:
      return false;
  }
}

void LineComposer::AppendDateValue(DATE date) {
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(date, &st)) {
    buffer_.Append(kUnconvertibleMark, -1);
    return;
  }
  CalendarTime time;  // the date's own value; no zone
  time.year = st.wYear;
  time.month = st.wMonth;
  time.day = st.wDay;
  time.hour = st.wHour;
  time.minute = st.wMinute;
  time.second = st.wSecond;
  AppendDate(time);
}

// An array of variants, held or by reference (none is an empty array).
bool LineComposer::AppendArrayValue(const VARIANT* value, int depth) {
  const VARTYPE type = V_VT(value);
  const bool arrayOfVariants = type == (VT_ARRAY | VT_VARIANT);
  if (!arrayOfVariants && type != (VT_BYREF | VT_ARRAY | VT_VARIANT)) return false;
  SAFEARRAY* array =
      arrayOfVariants ? V_ARRAY(value) : (V_ARRAYREF(value) ? *V_ARRAYREF(value) : nullptr);
  if (array && array->cbElements != sizeof(VARIANT)) return false;
  AppendArray(array, depth);
  return true;
}

// Integers, and doubles that are short exact decimals: the text that the
// platform's conversion gives, written here without its round trip through
// a string.
bool LineComposer::AppendNumberValue(const VARIANT* value) {
  char digits[kNumberBufferSize];
  char* const digitsEnd = digits + sizeof digits;
  const char* first = IntegerText(value, digitsEnd);
  if (!first && V_VT(value) == VT_R8) first = DoubleText(V_R8(value), digitsEnd);
  if (!first) return false;
  buffer_.Append(first, digitsEnd - first, encode_);
  return true;
}

void LineComposer::AppendAsText(const VARIANT* value) {
  const bool object = V_VT(value) == VT_DISPATCH;
  if (object && !V_DISPATCH(value)) {
    buffer_.Append(kNothingMark, -1);
    return;
  }
  if (object) {
    buffer_.Append("{", 1);
    buffer_.SuppressSeparator();
  }
  UniqueVariant text;
  if (FAILED(VariantChangeType(text.get(), const_cast<VARIANT*>(value), 0, VT_BSTR))) {
    buffer_.Append(kUnconvertibleMark, -1);
  } else if (SysStringLen(V_BSTR(text.get())) == 0) {
    buffer_.Append(kEmptyStringMark, -1);
  } else {
    AppendWide(V_BSTR(text.get()), SysStringLen(V_BSTR(text.get())), encode_);
  }
  if (object) {
    buffer_.SuppressSeparator();
    buffer_.Append("}", 1);
  }
}

}  // namespace corvane::log

// One log line, composed in memory before it is written with one write
// call: the line-begin fields, the values of Log or the text of LogLine, the
// separators and URL encoding, and the limits that keep a line from taking
// the host down. A composer lives for one line; everything it needs of the
// object is handed to it, so converting a value (which may run a script's
// code that changes the object's settings) cannot change the line midway.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <cstdint>

#include "log/logclock.h"
#include "log/portable/datetemplate.h"
#include "log/portable/linebuffer.h"

namespace corvane::log {

// Arrays inside arrays may go this deep (the outermost counts as 1); an
// array nested deeper (such as one that holds itself through a reference)
// fails the line. It also bounds the composer's recursion.
constexpr int kMaxArrayNesting = 64;
// Values one line may hold, each array and each of its members counted; a
// line with more (arrays that hold one another many times over) fails.
constexpr size_t kMaxValuesPerLine = size_t{1} << 24;

// Why a composed line must not be written.
enum class LineFault {
  kNone,
  kOutOfMemory,
  kTooDeep,        // past kMaxArrayNesting
  kTooManyValues,  // past kMaxValuesPerLine
  kTooLong,        // more bytes than one write call takes
};

// The settings one line is made with; the composer keeps its own copies.
struct LineSettings {
  const char* fieldSeparator = "";
  size_t fieldSeparatorLength = 0;
  const char* arraySeparator = "";
  size_t arraySeparatorLength = 0;
  const char* dateTimeFormat = nullptr;  // null: unset
  size_t dateTimeFormatLength = 0;
  bool encode = true;
  // The code page of the values' text: 0 the ANSI code page, or 65001.
  UINT codePage = CP_ACP;
};

// Where the elapsed-time fields count from: taken when the file is opened.
struct TimeBases {
  LONGLONG perfCounter = 0;
  LONGLONG microseconds = 0;
  LONGLONG milliseconds = 0;
  ULONGLONG processKernelTime = 0;
  ULONGLONG processUserTime = 0;
  LONGLONG timeUnitsPerMs = 10000;
  DWORD tickCount = 0;
};

// The date and time texts of the line-begin fields, kept from line to line
// so that lines within one second share them.
struct LineBeginTexts {
  DateTextCache date;
  DateTextCache dateTime;
  DateTextCache time;
};

class LineComposer {
 public:
  explicit LineComposer(const LineSettings& settings);
  LineComposer(const LineComposer&) = delete;
  LineComposer& operator=(const LineComposer&) = delete;

  // The line-begin fields selected in fields, for the line numbered counter
  // and the clock reading now.
  void AppendLineBegin(int32_t fields, ULONG counter, const ClockReading& now,
                       const TimeBases& bases, LineBeginTexts& texts);
  // Each element of the first dimension of an array of values (Log).
  void AppendValues(SAFEARRAY* values) { AppendArrayElements(values, 0); }
  // A text as one item (LogLine): URL-encoded as the settings say; an empty
  // text, or one that starts with NUL, adds nothing.
  void AppendText(const wchar_t* text, size_t length) { AppendWide(text, length, encode_); }
  // Ends the line with CR LF; kNone when it may be written.
  LineFault Finish();
  LineFault fault() const { return fault_; }

  const char* data() const { return buffer_.data(); }
  size_t size() const { return buffer_.size(); }

 private:
  // A setting's text for the life of the line: short ones inline.
  class Copy {
   public:
    Copy(const char* text, size_t length);
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
    ~Copy();
    bool failed() const { return !text_; }
    const char* get() const { return text_; }
    size_t length() const { return length_; }

   private:
    char inline_[32];
    char* text_;
    size_t length_;
  };

  void Fail(LineFault fault);
  void AppendNumber(ULONGLONG value);
  // A time formatted as one item: left out when the text is empty, the
  // separator alone when it does not fit.
  void AppendDateText(std::ptrdiff_t length, const char* text);
  void AppendCachedDate(DateTextCache& cache, const char* format, size_t length,
                        const CalendarTime& time);
  // A date value, formatted with DateTimeFormat.
  void AppendDate(const CalendarTime& time);
  void AppendWide(const wchar_t* text, size_t length, bool encode);
  void AppendArrayElements(SAFEARRAY* values, int depth);
  void AppendArray(SAFEARRAY* array, int depth);
  void AppendValue(const VARIANT* value, int depth);
  // The parts of AppendValue, each for the values it names; false when the
  // value is not one of them.
  bool AppendMarkOrString(const VARIANT* value);
  void AppendDateValue(DATE date);
  bool AppendArrayValue(const VARIANT* value, int depth);
  bool AppendNumberValue(const VARIANT* value);
  // Any other value as the platform converts it to text; an object in
  // braces, by its default value.
  void AppendAsText(const VARIANT* value);

  Copy fieldSeparator_;
  Copy arraySeparator_;
  Copy dateTimeFormat_;
  bool hasDateTimeFormat_;
  bool encode_;
  UINT codePage_;
  size_t valuesLeft_ = kMaxValuesPerLine;
  LineFault fault_ = LineFault::kNone;
  LineBuffer buffer_;
};

}  // namespace corvane::log

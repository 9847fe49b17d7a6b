// The LogFile object: fast line logging into files named from a date
// template, with a header in each new file and a new file each day. The
// object keeps the settings, the file and its time bases; each line is made
// by a LineComposer (log/linecomposer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Corvane.h"
#include "frame/comobject.h"
#include "frame/raii.h"
#include "log/linecomposer.h"
#include "log/logclock.h"
#include "log/logmemory.h"
#include "log/portable/logformat.h"

namespace corvane {

// An 8-bit text property: unset, a built-in default (shared, never freed) or
// an owned copy. Unset differs from the empty text.
class LogText {
 public:
  LogText() = default;
  explicit LogText(const char* builtin) : text_(builtin), length_(std::strlen(builtin)) {}

  void Reset();
  // Stores a copy of length bytes; false (and unset) when memory runs out.
  bool Assign(const char* text, size_t length);

  bool set() const { return text_ != nullptr; }
  bool empty() const { return length_ == 0; }
  const char* get() const { return text_; }  // null when unset
  const char* c_str() const { return text_ ? text_ : ""; }
  size_t length() const { return length_; }

 private:
  LogBytes copy_;               // the owned copy, when text_ is one
  const char* text_ = nullptr;  // copy_ or a built-in default
  size_t length_ = 0;
};

// A text setting that becomes part of what is written (separators, the
// date format, the header): the text as the script gave it, and as bytes of
// the log's code page, which the lines and the header are made of.
class LogSetting : public LogText {
 public:
  LogSetting() = default;
  // A built-in ASCII default: the same bytes in every code page the log
  // writes.
  explicit LogSetting(const char* builtin)
      : LogText(builtin), given_(builtin, builtin + std::strlen(builtin)), hasGiven_(true) {}

  // Keeps text up to its first NUL (a null string: unset) and its bytes in
  // codePage; 0 or a system error code.
  DWORD Store(BSTR text, UINT codePage);
  // The bytes again for another code page; 0 or a system error code.
  DWORD Encode(UINT codePage);
  // The text as given; the empty text when unset.
  const std::wstring& given() const { return given_; }

 private:
  std::wstring given_;
  bool hasGiven_ = false;
};

class LogFile final : public ComObject<LogFile, ILogFile2> {
 public:
  static const CLSID& Clsid() { return CLSID_LogFile; }
  static const IID& Iid() { return IID_ILogFile2; }
  // Early-bound clients of the first interface keep getting the object.
  static bool AnswersIid(REFIID iid) {
    return IsEqualIID(iid, IID_ILogFile2) || IsEqualIID(iid, IID_ILogFile);
  }

  // ILogFile
  STDMETHODIMP get_FileName(BSTR* result) override;
  STDMETHODIMP Log(SAFEARRAY* values) override;
  STDMETHODIMP LogLine(BSTR line) override;
  STDMETHODIMP Close() override;
  STDMETHODIMP Open() override;
  STDMETHODIMP get_IsOpen(VARIANT_BOOL* result) override;
  STDMETHODIMP get_TemplateFileName(BSTR* result) override;
  STDMETHODIMP put_TemplateFileName(BSTR value) override;
  STDMETHODIMP get_DateTimeFormat(BSTR* result) override;
  STDMETHODIMP put_DateTimeFormat(BSTR value) override;
  STDMETHODIMP get_LocalDateTime(VARIANT_BOOL* result) override;
  STDMETHODIMP put_LocalDateTime(VARIANT_BOOL value) override;
  STDMETHODIMP get_LineBegin(LONG* result) override;
  STDMETHODIMP put_LineBegin(LONG value) override;
  STDMETHODIMP get_Encode(LONG* result) override;
  STDMETHODIMP put_Encode(LONG value) override;
  STDMETHODIMP get_FieldSeparator(BSTR* result) override;
  STDMETHODIMP put_FieldSeparator(BSTR value) override;
  STDMETHODIMP get_ArraySeparator(BSTR* result) override;
  STDMETHODIMP put_ArraySeparator(BSTR value) override;
  STDMETHODIMP get_FieldsHeaders(BSTR* result) override;
  STDMETHODIMP put_FieldsHeaders(BSTR value) override;
  STDMETHODIMP get_FileBegin(BSTR* result) override;
  STDMETHODIMP put_FileBegin(BSTR value) override;
  STDMETHODIMP get_micshrCounter(CY* result) override;
  STDMETHODIMP get_LogCounter(LONG* result) override;
  STDMETHODIMP put_LogCounter(LONG value) override;

  // ILogFile2
  STDMETHODIMP get_CodePage(LONG* result) override;
  STDMETHODIMP put_CodePage(LONG codePage) override;

  // Log takes a variable argument list, which the type information's
  // standard Invoke does not carry reliably on every platform: it is
  // dispatched here.
  HRESULT InvokeDirect(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                       UINT* argErr, bool* handled);

 private:
  friend class ComObject<LogFile, ILogFile2>;
  LogFile();
  ~LogFile() override;

  // Everything below runs with lock_ held.
  HRESULT GetSetting(const LogSetting& setting, BSTR* result);
  HRESULT SetSetting(BSTR value, LogSetting& setting);
  // Writes a composed line in one write call, opening the file first when
  // it is closed; a write that stores fewer bytes than asked fails.
  HRESULT WriteText(const char* bytes, size_t length, const log::ClockReading& now);
  void WriteFileBegin(const log::ClockReading& now);

  HRESULT OpenAt(const log::ClockReading& now);
  // Sets fileName_ to the template expanded for now.
  HRESULT NameFile(const log::ClockReading& now);
  void CloseFile();
  bool IsOpenFile() const { return file_.valid(); }
  HANDLE OpenOrCreateFile(bool* created);
  // The file for appending, shared as given.
  HANDLE OpenFile(DWORD disposition, DWORD share) const;
  // Log and LogLine: one line with the given values or text.
  HRESULT WriteLine(SAFEARRAY* values, const wchar_t* line, UINT lineLength);
  // Counts a line made at now and applies the day change (a new day closes
  // the file); returns the line's number.
  ULONG CountLine(const log::ClockReading& now);
  // A line that must not be written: its failure.
  HRESULT ReportLineFault(log::LineFault fault);
  log::LineSettings LineSettings() const;
  void ReadClock(log::ClockReading* out) const { log::ReadClock(localDateTime_ != 0, out); }

  CriticalSection lock_;
  UniqueHandle file_;
  LONG lineBegin_ = log::kBlDateTime;
  LONG encode_ = 1;
  VARIANT_BOOL localDateTime_ = VARIANT_TRUE;
  LONG codePage_ = CP_ACP;
  LogSetting dateTimeFormat_;
  LogSetting fieldSeparator_;
  LogSetting arraySeparator_;
  LogSetting fileBegin_;
  LogName fileName_;          // the open file's name, while open
  LogText templateFileName_;  // as name bytes (frame/portable/namebytes.h)
  LogSetting fieldsHeaders_;
  log::TimeBases bases_;
  LONG logCounter_ = 0;
  log::CalendarDate openDate_;  // the day of the time the file was opened
  log::LineBeginTexts lineBeginTexts_;
};

}  // namespace corvane

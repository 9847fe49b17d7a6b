// Helpers for the LogFile tests: a private folder per test, a fixed clock,
// the object through IDispatch and through its vtable, file contents, and a
// small object whose default value the test chooses.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Corvane.h"
#include "log/filewrite.h"
#include "log/logclock.h"
#include "log/portable/linebuffer.h"
#include "support/com_support.h"
#include "support/raw_file.h"

namespace corvane::test {

// The clock that the object reads while a test's clock is installed.
struct TestClock {
  static SYSTEMTIME local;
  static SYSTEMTIME utc;
  static void Read(bool isLocal, SYSTEMTIME* out) { *out = isLocal ? local : utc; }
  static void Set(SYSTEMTIME& which, int y, int mo, int d, int h, int mi, int s) {
    which = SYSTEMTIME{};
    which.wYear = static_cast<WORD>(y);
    which.wMonth = static_cast<WORD>(mo);
    which.wDay = static_cast<WORD>(d);
    which.wHour = static_cast<WORD>(h);
    which.wMinute = static_cast<WORD>(mi);
    which.wSecond = static_cast<WORD>(s);
  }
};

class LogTest : public ComTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh object through IDispatch and the same object's ILogFile.
  // (Tests of the registered DLL itself use CreateObject.)
  void MakeObject();
  // Sets the test clock (local time; UTC is the same unless set apart).
  void SetTime(int y, int mo, int d, int h, int mi, int s);

  // The test's folder as an ANSI path with a trailing backslash.
  std::string Folder() const { return folder_; }
  std::wstring WFolder() const { return std::wstring(folder_.begin(), folder_.end()); }
  // Puts TemplateFileName = folder + name.
  void UseTemplate(const std::wstring& name);
  static std::string ReadFile(const std::string& path);
  static bool Exists(const std::string& path);
  // The contents of the open file.
  std::string Contents();

  // A whole header as the default FileBegin gives it.
  static std::string DefaultHeader(const std::string& date, const std::string& fields);

  const ClassError ExpectError{L"Corvane.LogFile"};

  ComPtr<IDispatch> log_;
  ComPtr<ILogFile> vt_;
  std::string folder_;
};

// An object whose default value (DISPID_VALUE) is a given value, or none.
class ValueObject final : public IDispatch {
 public:
  static ComPtr<IDispatch> WithText(const wchar_t* text);
  static ComPtr<IDispatch> WithoutValue();
  // Runs action each time its value is read, as a script's default
  // property may.
  static ComPtr<IDispatch> WithTextAndAction(const wchar_t* text, std::function<void()> action);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override;

 private:
  ValueObject() = default;
  ~ValueObject() = default;
  LONG refs_ = 1;
  bool hasValue_ = false;
  std::wstring text_;
  std::function<void()> action_;
};

// The VARIANT of an automation date.
Arg DateArg(int y, int mo, int d, int h, int mi, int s);

}  // namespace corvane::test

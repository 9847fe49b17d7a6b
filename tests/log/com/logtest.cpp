/*
 * Test fixture for the LogFile object. Each test gets a fresh folder under the system temporary
 * folder, named after the process and the test, and a fixed clock installed through the library's
 * test hook. Each test also gets one object reached both through IDispatch and through its
 * ILogFile vtable. TearDown releases the object before it removes the hooks and the folder. The
 * helpers read files back through the object's FileName property. ValueObject is a minimal
 * IDispatch whose default value runs an optional action and then returns a chosen text.
 */
#include "logtest.h"

#include <vector>

#include "frame/classes.h"
#include "log/filewrite.h"
#include "support/file_tree.h"

namespace corvane::test {

// Storage for the two moments that Read hands out; SetTime keeps them equal unless a test assigns
// one apart.
SYSTEMTIME TestClock::local;
SYSTEMTIME TestClock::utc;

namespace {

// The test's folder (ASCII: the prefix's temporary folder), without its
// final backslash, and all it holds.
void RemoveFolder(const std::string& folder) {
  // Drops the trailing backslash before widening; the widening copies char by char, which holds
  // only for ASCII paths.
  RemoveTree(std::wstring(folder.begin(), folder.end() - 1));
}

}  // namespace

void LogTest::SetUp() {
  ComTest::SetUp();
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // For example, process 1234 running NewObjectDefaults gets
  // "<temp>corvane-log-1234-NewObjectDefaults\"; the trailing backslash lets callers append file
  // names directly.
  folder_ = std::string(temp) + "corvane-log-" + std::to_string(GetCurrentProcessId()) + "-" +
            info->name() + "\\";
  // Clears leftovers from an earlier run with the same process id and test name, or
  // CreateDirectoryA would fail.
  RemoveFolder(folder_);
  ASSERT_TRUE(CreateDirectoryA(folder_.substr(0, folder_.size() - 1).c_str(), nullptr));
  // The moment is set before the clock is installed, so the object's first reading is already the
  // fixed one.
  SetTime(2004, 5, 3, 9, 7, 5);
  log::SetClockForTest(&TestClock::Read);
  MakeObject();
}

void LogTest::TearDown() {
  // Both pointers are released while the test hooks are still installed, and before the folder the
  // object's file lives in is removed.
  vt_.reset();
  log_.reset();
  log::SetClockForTest(nullptr);
  log::SetAllocationFailerForTest(nullptr);
  log::SetFileWriteForTest(nullptr);
  RemoveFolder(folder_);
  ComTest::TearDown();
}

void LogTest::MakeObject() {
  vt_.reset();
  // Made by this program's own copy of the library code, so that the test
  // seams (clock, allocations) reach it; the class is the registered one.
  log_.reset();
  // Creates the object through IDispatch; the next line queries ILogFile from that same object, so
  // both pointers share one state.
  ASSERT_EQ(CreateLogFileInstance(nullptr, IID_IDispatch, log_.put_void()), S_OK);
  ASSERT_EQ(log_->QueryInterface(IID_ILogFile, vt_.put_void()), S_OK);
}

void LogTest::SetTime(int y, int mo, int d, int h, int mi, int s) {
  TestClock::Set(TestClock::local, y, mo, d, h, mi, s);
  TestClock::Set(TestClock::utc, y, mo, d, h, mi, s);
}

void LogTest::UseTemplate(const std::wstring& name) {
  ASSERT_EQ(Put(log_.get(), L"TemplateFileName", {(WFolder() + name).c_str()}).hr, S_OK);
}

std::string LogTest::ReadFile(const std::string& path) { return ReadRaw(path); }

bool LogTest::Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string LogTest::Contents() {
  CallResult name = Get(log_.get(), L"FileName");
  const std::wstring w = Bstr(name.value.get());
  // The wide name is narrowed char by char, which is right only for ASCII paths such as the test
  // folder's.
  return ReadFile(std::string(w.begin(), w.end()));
}

std::string LogTest::DefaultHeader(const std::string& date, const std::string& fields) {
  // The fields text goes straight after "#Fields:", so callers pass it with its leading space.
  return "#Software: Omnira Corvane log file\r\n#Version: 1.0\r\n#Date: " + date +
         "\r\n#Fields:" + fields + "\r\n";
}

ComPtr<IDispatch> ValueObject::WithText(const wchar_t* text) {
  ValueObject* o = new ValueObject();
  o->hasValue_ = true;
  o->text_ = text;
  // Attach adopts the reference count of 1 set at construction, with no extra AddRef.
  return ComPtr<IDispatch>::Attach(o);
}

ComPtr<IDispatch> ValueObject::WithTextAndAction(const wchar_t* text,
                                                 std::function<void()> action) {
  ValueObject* o = new ValueObject();
  o->hasValue_ = true;
  o->text_ = text;
  o->action_ = std::move(action);
  return ComPtr<IDispatch>::Attach(o);
}

ComPtr<IDispatch> ValueObject::WithoutValue() {
  // With no value, every Invoke returns DISP_E_MEMBERNOTFOUND.
  return ComPtr<IDispatch>::Attach(new ValueObject());
}

STDMETHODIMP ValueObject::QueryInterface(REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ValueObject::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP ValueObject::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                 EXCEPINFO*, UINT*) {
  // The action runs before the result is built, and it runs even when the caller passes no result
  // VARIANT.
  if (id != DISPID_VALUE || !hasValue_) return DISP_E_MEMBERNOTFOUND;
  if (action_) action_();
  if (result) {
    VariantInit(result);
    V_VT(result) = VT_BSTR;
    // The explicit length keeps embedded NULs; the caller owns the new BSTR.
    V_BSTR(result) = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
  }
  return S_OK;
}

Arg DateArg(int y, int mo, int d, int h, int mi, int s) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  Arg a;
  V_VT(&a.v) = VT_DATE;
  // The fields are zeroed first, so milliseconds and the weekday add nothing to the automation
  // date.
  SystemTimeToVariantTime(&st, &V_DATE(&a.v));
  return a;
}

}  // namespace corvane::test

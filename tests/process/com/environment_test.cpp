// Environment: the joined form, single variables of any length, and a block
// handed to a child that reads it back.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "process/com/process_support.h"

namespace corvane::test {
namespace {

class EnvironmentTest : public KernelFixture {
 protected:
  void SetUp() override {
    KernelFixture::SetUp();
    ASSERT_TRUE(SetEnvironmentVariableA("CVTEST_PARENT_ONLY", "parent"));
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    file_ =
        std::wstring(folder) + L"corvane_env_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  }
  void TearDown() override {
    DeleteFileW(file_.c_str());
    KernelFixture::TearDown();
  }
  // Runs the child with environment (Missing: none given) and returns the
  // entries it saw.
  std::set<std::string> ChildEntries(const Arg& environment) {
    const std::wstring command = ChildCommand(L"env \"" + file_ + L"\"");
    const CallResult r = Method(kernel_.get(), L"CreateProcess",
                                {Arg::Missing(), Arg(command.c_str()), Arg(false), Arg(0),
                                 environment, Arg::Missing(), Arg(HangBound(30000))});
    EXPECT_EQ(r.hr, S_OK) << std::hex << r.scode;
    std::ifstream in(std::string(file_.begin(), file_.end()), std::ios::binary);
    std::set<std::string> entries;
    for (std::string line; std::getline(in, line);) entries.insert(line);
    return entries;
  }
  std::wstring file_;
};

// Wine adds its own variables (WINE*, SystemDrive, SystemRoot) to every
// child's environment; anything else that is not ours is a failure.
std::set<std::string> WithoutSystemAdded(const std::set<std::string>& entries) {
  std::set<std::string> kept;
  for (const std::string& e : entries) {
    if (e.rfind("CVTEST_", 0) == 0) {
      kept.insert(e);
    } else {
      EXPECT_TRUE(e.rfind("WINE", 0) == 0 || e.rfind("SystemDrive=", 0) == 0 ||
                  e.rfind("SystemRoot=", 0) == 0)
          << "unexpected entry " << e;
    }
  }
  return kept;
}

TEST_F(EnvironmentTest, ChildReceivesTheGivenEntriesOnly) {
  // CR LF, LF and NUL separate entries; the block is Unicode.
  static const wchar_t kText[] = L"CVTEST_A=1\r\nCVTEST_B=x y\nCVTEST_U=\u00e9\u20ac\0CVTEST_C=";
  const std::wstring text(kText, sizeof kText / sizeof kText[0] - 1);
  // The whole string, NUL included (Arg would stop at the NUL).
  Arg whole;
  V_VT(&whole.v) = VT_BSTR;
  V_BSTR(&whole.v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  const std::set<std::string> entries = ChildEntries(whole);
  EXPECT_EQ(WithoutSystemAdded(entries),
            (std::set<std::string>{"CVTEST_A=1", "CVTEST_B=x y",
                                   "CVTEST_C=", "CVTEST_U=\xC3\xA9\xE2\x82\xAC"}));
  // Without an environment the child inherits this process's.
  EXPECT_EQ(ChildEntries(Arg::Missing()).count("CVTEST_PARENT_ONLY=parent"), 1u);
}

TEST_F(EnvironmentTest, EnvironmentStringsEditedCanBeHandedBack) {
  const CallResult r = Get(kernel_.get(), L"EnvironmentStrings");
  ASSERT_EQ(r.hr, S_OK);
  const std::wstring joined = Bstr(r.value.get());
  // One entry per CR LF, none empty, the variable set above among them.
  std::set<std::wstring> entries;
  for (size_t start = 0;;) {
    const size_t end = joined.find(L"\r\n", start);
    const std::wstring entry = joined.substr(start, end - start);
    EXPECT_FALSE(entry.empty());
    EXPECT_EQ(entry.find_first_of(std::wstring(L"\r\n\0", 3)), std::wstring::npos);
    entries.insert(entry);
    if (end == std::wstring::npos) break;
    start = end + 2;
  }
  EXPECT_EQ(entries.count(L"CVTEST_PARENT_ONLY=parent"), 1u);
  const std::wstring edited = joined + L"\r\nCVTEST_ADDED=2";
  const std::set<std::string> child = ChildEntries(Arg(edited.c_str()));
  std::set<std::string> ours;
  for (const std::string& e : child) {
    if (e.rfind("CVTEST_", 0) == 0) ours.insert(e);
  }
  EXPECT_EQ(ours, (std::set<std::string>{"CVTEST_PARENT_ONLY=parent", "CVTEST_ADDED=2"}));
}

TEST_F(EnvironmentTest, VariablesOfAnyLength) {
  struct Case {
    size_t length;
  } cases[] = {{1}, {1024}, {1025}, {5000}};
  for (const Case& c : cases) {
    std::string value(c.length, 'v');
    value[0] = 'a';
    value.back() = 'z';
    ASSERT_TRUE(SetEnvironmentVariableA("CVTEST_LONG", value.c_str()));
    const CallResult r = Get(kernel_.get(), L"EnvironmentVariables", {Arg(L"CVTEST_LONG")});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(Bstr(r.value.get()), std::wstring(value.begin(), value.end())) << c.length;
  }
  SetEnvironmentVariableA("CVTEST_LONG", nullptr);
  const CallResult missing = Get(kernel_.get(), L"EnvironmentVariables", {Arg(L"CVTEST_LONG")});
  EXPECT_EQ(missing.hr, S_OK);
  EXPECT_EQ(Bstr(missing.value.get()), L"");
}

// Values whose length does not fit the system's 16-bit length field come
// back whole, never cut: Wine reports such lengths modulo 32768 (and this
// process cannot set such a value for itself there), so a child of this
// program inherits the variable and reads it in the test below.
TEST_F(EnvironmentTest, InheritedVariablesLongerThanTheSystemsLengthFieldComeBackWhole) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::wstring command = L"\"" + std::wstring(self) +
                               L"\" --gtest_also_run_disabled_tests "
                               L"--gtest_filter=EnvironmentChild.DISABLED_ReadsTheInheritedValue";
  const std::wstring inherited = Bstr(Get(kernel_.get(), L"EnvironmentStrings").value.get());
  const size_t lengths[] = {32767, 40000, 65536 + 7};
  for (const size_t length : lengths) {
    std::wstring value(length, L'v');
    value.front() = L'a';
    value.back() = L'z';
    const std::wstring environment = inherited + L"\r\nCORVANE_LONGER=" + value +
                                     L"\r\nCORVANE_LONGER_LENGTH=" + std::to_wstring(length);
    ComPtr<IDispatch> child = ObjectOf(Method(
        kernel_.get(), L"CreateProcess",
        {Arg::Missing(), Arg(command.c_str()), Arg(false), Arg(0), Arg(environment.c_str())}));
    ASSERT_TRUE(child);
    const LONG handle = LongOf(Get(child.get(), L"Handle"));
    EXPECT_EQ(
        Method(kernel_.get(), L"WaitForSingleObject", {Long(handle), Arg(HangBound(60000))}).hr,
        S_OK);
    EXPECT_EQ(LongOf(Get(child.get(), L"ExitCode")), 0) << length;
    Method(kernel_.get(), L"CloseHandle",
           {Long(LongOf(Get(ObjectOf(Get(child.get(), L"PrimaryThread")).get(), L"Handle")))});
    Method(kernel_.get(), L"CloseHandle", {Long(handle)});
  }
}

// Run only by the test above, in a child that inherits CORVANE_LONGER.
using EnvironmentChild = ComTest;
TEST_F(EnvironmentChild, DISABLED_ReadsTheInheritedValue) {
  char length[32] = {};
  ASSERT_GT(GetEnvironmentVariableA("CORVANE_LONGER_LENGTH", length, sizeof length), 0u);
  ComPtr<IDispatch> kernel = CreateObject(L"Corvane.Kernel");
  ASSERT_TRUE(kernel);
  // The name as another case spells it, as the system's lookup allows.
  const CallResult r = Get(kernel.get(), L"EnvironmentVariables", {Arg(L"corvane_Longer")});
  EXPECT_EQ(r.hr, S_OK);
  const std::wstring value = Bstr(r.value.get());
  ASSERT_EQ(value.size(), std::stoul(length));
  EXPECT_EQ(value.front(), L'a');
  EXPECT_EQ(value.back(), L'z');
  EXPECT_EQ(value.find_first_not_of(L'v', 1), value.size() - 1);
}

}  // namespace
}  // namespace corvane::test

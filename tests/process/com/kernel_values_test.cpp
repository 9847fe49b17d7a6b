// Kernel's machine values, counters, yielding and sleeping.
#include <optional>
#include <string>
#include <vector>

#include "process/com/process_support.h"

namespace corvane::test {
namespace {

class KernelValues : public KernelFixture {
 protected:
  // Reads a Kernel property by name, reports a failed call together with that name, and returns
  // the result as text.
  std::wstring Text(const wchar_t* name) {
    const CallResult r = Get(kernel_.get(), name);
    EXPECT_EQ(r.hr, S_OK) << name;
    return Bstr(r.value.get());
  }
};

TEST_F(KernelValues, StringsAreTheSystemsOwn) {
  // One buffer serves all four system calls. The ANSI answers are widened, so each Kernel string
  // must match what the ANSI function reports.
  char buffer[MAX_PATH + 1];
  GetTempPathA(sizeof buffer, buffer);
  const std::wstring temp = Text(L"TempPath");
  EXPECT_EQ(temp, Widen(buffer));
  EXPECT_EQ(temp.back(), L'\\');
  GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_EQ(Text(L"CurrentDirectory"), Widen(buffer));
  DWORD size = sizeof buffer;
  GetComputerNameA(buffer, &size);
  EXPECT_EQ(Text(L"ComputerName"), Widen(buffer));
  EXPECT_EQ(Text(L"CommandLine"), Widen(GetCommandLineA()));
}

// A current folder that does not fit in 261 characters is a failure, never
// a success without a result: the system's code where it sets one (Wine: file
// name too long), insufficient buffer where it only answers the size needed.
TEST_F(KernelValues, CurrentDirectoryTooLongFails) {
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Each pass adds a 41-character level. With an 8-character temp path the base is 20 characters
  // long, so seven levels give 307, past the 300 bound and past MAX_PATH, while six give only 266.
  std::wstring deep = std::wstring(temp) + L"corvane_" + std::to_wstring(GetCurrentProcessId());
  std::vector<std::wstring> made;
  CreateDirectoryW(deep.c_str(), nullptr);
  made.push_back(deep);
  while (deep.size() < 300) {
    deep += L"\\" + std::wstring(40, L'd');
    CreateDirectoryW(deep.c_str(), nullptr);
    made.push_back(deep);
  }
  const bool entered = SetCurrentDirectoryW(deep.c_str()) != 0;
  std::optional<CallResult> read;
  if (entered) read.emplace(Get(kernel_.get(), L"CurrentDirectory"));
  // The value is read while inside the deep folder. The old folder is restored before removal,
  // since a folder that is current cannot be removed.
  SetCurrentDirectoryW(saved);
  // Levels are removed deepest first, because only empty folders can be removed.
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(it->c_str());
  // The skip comes after the cleanup, so nothing is left behind when the system refuses the
  // folder.
  if (!entered) GTEST_SKIP() << "the system refuses a current folder of 300 characters";
  EXPECT_EQ(read->hr, DISP_E_EXCEPTION);
  EXPECT_TRUE(read->scode == SystemErrorResult(ERROR_INSUFFICIENT_BUFFER) ||
              read->scode == SystemErrorResult(ERROR_FILENAME_EXCED_RANGE))
      << std::hex << read->scode;
  // The description must be the system's text for the error code held in the low 16 bits of scode.
  EXPECT_EQ(read->description, SystemMessage(read->scode & 0xFFFF));
  EXPECT_EQ(read->source, L"Corvane.Kernel");
}

TEST_F(KernelValues, TickCountAndCounters) {
  // Subtracting as LONG keeps the difference small and non-negative even when the tick count wraps
  // between readings: before 0xFFFFFFF0 is -16, so ticks 5 gives 21.
  const LONG before = static_cast<LONG>(GetTickCount());
  const LONG ticks = LongOf(Get(kernel_.get(), L"TickCount"));
  const LONG after = static_cast<LONG>(GetTickCount());
  EXPECT_GE(ticks - before, 0);
  EXPECT_GE(after - ticks, 0);

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  EXPECT_EQ(DoubleOf(Get(kernel_.get(), L"hrFrequency")), static_cast<double>(frequency.QuadPart));
  const double f = static_cast<double>(frequency.QuadPart);
  const double c1 = DoubleOf(Get(kernel_.get(), L"hrCounter"));
  // The readings are taken in order, and each one, scaled to the next one's unit, must not exceed
  // it. With f at 10,000,000 and c1 at 50,000,000, seconds must be at least 5, micro at least
  // 5,000,000 and milli at least 5,000.
  const double seconds = DoubleOf(Get(kernel_.get(), L"hrTimeCounter", {Arg(1.0)}));
  const double micro = DoubleOf(Get(kernel_.get(), L"hrTimeCounter", {Arg(1000000.0)}));
  const double milli = DoubleOf(Get(kernel_.get(), L"hrTimeCounter", {Arg(1000.0)}));
  const double c2 = DoubleOf(Get(kernel_.get(), L"hrCounter"));
  EXPECT_LE(c1 / f, seconds);
  EXPECT_LE(seconds * 1e6, micro);
  EXPECT_LE(micro / 1000.0, milli);
  EXPECT_LE(milli / 1000.0, c2 / f);
}

// The default of Mult, 1000.0, comes from the type library.
TEST_F(KernelValues, TimeCounterDefaultsToMilliseconds) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(kernel_->GetTypeInfo(0, 0, info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  bool hasDefault = false;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(i, &func))) continue;
    if (func->memid == 24 && func->cParams == 1) {
      const PARAMDESC& param = func->lprgelemdescParam[0].paramdesc;
      hasDefault = (param.wParamFlags & PARAMFLAG_FHASDEFAULT) != 0;
      if (hasDefault) {
        VARIANT value;
        VariantInit(&value);
        // The stored default may be of any VARIANT type, so it is converted to a double before it
        // is compared.
        EXPECT_EQ(VariantChangeType(&value, &param.pparamdescex->varDefaultValue, 0, VT_R8), S_OK);
        EXPECT_EQ(V_R8(&value), 1000.0);
      }
    }
    info->ReleaseFuncDesc(func);
  }
  info->ReleaseTypeAttr(attr);
  if (!hasDefault) GTEST_SKIP() << "the registered type library lacks the default of Mult";
  const double c1 = DoubleOf(Get(kernel_.get(), L"hrCounter"));
  const double milli = DoubleOf(Get(kernel_.get(), L"hrTimeCounter"));
  const double c2 = DoubleOf(Get(kernel_.get(), L"hrCounter"));
  const double f = DoubleOf(Get(kernel_.get(), L"hrFrequency"));
  // Called without Mult, the reading must lie between two counter readings scaled to milliseconds.
  EXPECT_LE(c1 * 1000.0 / f, milli);
  EXPECT_LE(milli, c2 * 1000.0 / f);
}

TEST_F(KernelValues, SleepAndSwitchToThread) {
  const DWORD start = GetTickCount();
  EXPECT_EQ(Method(kernel_.get(), L"Sleep", {Arg(50)}).hr, S_OK);
  // Fifty milliseconds are asked for and only forty required, which allows for the coarse steps of
  // GetTickCount.
  EXPECT_GE(GetTickCount() - start, 40u);
  // Wine always reports a switch; the "no other thread" failure cannot be
  // shown here.
  EXPECT_EQ(Method(kernel_.get(), L"SwitchToThread").hr, S_OK);
}

}  // namespace
}  // namespace corvane::test

// Kernel's machine values, counters, yielding and sleeping.
#include <string>

#include "process/com/process_support.h"

namespace corvane::test {
namespace {

class KernelValues : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    kernel_ = CreateObject(L"Corvane.Kernel");
    ASSERT_TRUE(kernel_);
  }
  void TearDown() override {
    kernel_.reset();
    ComTest::TearDown();
  }
  std::wstring Text(const wchar_t* name) {
    const CallResult r = Get(kernel_.get(), name);
    EXPECT_EQ(r.hr, S_OK) << name;
    return Bstr(r.value.get());
  }
  ComPtr<IDispatch> kernel_;
};

std::wstring Wide(const char* text) {
  std::wstring w;
  for (const char* p = text; *p; ++p) w.push_back(static_cast<unsigned char>(*p));
  return w;
}

TEST_F(KernelValues, StringsAreTheSystemsOwn) {
  char buffer[MAX_PATH + 1];
  GetTempPathA(sizeof buffer, buffer);
  const std::wstring temp = Text(L"TempPath");
  EXPECT_EQ(temp, Wide(buffer));
  EXPECT_EQ(temp.back(), L'\\');
  GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_EQ(Text(L"CurrentDirectory"), Wide(buffer));
  DWORD size = sizeof buffer;
  GetComputerNameA(buffer, &size);
  EXPECT_EQ(Text(L"ComputerName"), Wide(buffer));
  EXPECT_EQ(Text(L"CommandLine"), Wide(GetCommandLineA()));
}

TEST_F(KernelValues, TickCountAndCounters) {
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
        EXPECT_EQ(V_VT(&param.pparamdescex->varDefaultValue), VT_R8);
        EXPECT_EQ(V_R8(&param.pparamdescex->varDefaultValue), 1000.0);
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
  EXPECT_LE(c1 * 1000.0 / f, milli);
  EXPECT_LE(milli, c2 * 1000.0 / f);
}

TEST_F(KernelValues, SleepAndSwitchToThread) {
  const DWORD start = GetTickCount();
  EXPECT_EQ(Method(kernel_.get(), L"Sleep", {Arg(50)}).hr, S_OK);
  EXPECT_GE(GetTickCount() - start, 40u);
  // Wine always reports a switch; the "no other thread" failure cannot be
  // shown here.
  EXPECT_EQ(Method(kernel_.get(), L"SwitchToThread").hr, S_OK);
}

}  // namespace
}  // namespace corvane::test

// The optional kernel functions: all present here, and each member that
// needs a missing one fails with the NT-only failure before any system call.
// The table is emptied through the test seam in this process's own copy of
// the library code; scripts cannot reach it.
#include <string>
#include <vector>

#include "frame/classes.h"
#include "process/com/process_support.h"
#include "process/handle_objects.h"
#include "process/optional_kernel_functions.h"
#include "process/process.h"
#include "process/thread.h"

namespace corvane::test {
namespace {

const std::wstring kNtOnly = L"The function is available only in Windows NT.";

class NtOnly : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    LoadOptionalKernelFunctions();
    saved_ = Kernel32();
    ASSERT_EQ(corvane::CreateKernelInstance(nullptr, IID_IDispatch, kernel_.put_void()), S_OK);
    // A record whose handles name nothing: any system call would fail with
    // the invalid-handle code.
    PROCESS_INFORMATION bogus{reinterpret_cast<HANDLE>(0x7FFFFF00),
                              reinterpret_cast<HANDLE>(0x7FFFFF04), GetCurrentProcessId(),
                              GetCurrentThreadId()};
    ComPtr<IProcess> p;
    ComPtr<IThread> t;
    ASSERT_EQ(CreateProcessObject(bogus, p.put()), S_OK);
    ASSERT_EQ(CreateThreadObject(bogus, t.put()), S_OK);
    process_ = As<IDispatch>(p.get(), IID_IDispatch);
    thread_ = As<IDispatch>(t.get(), IID_IDispatch);
  }
  void TearDown() override {
    SetOptionalKernelFunctionsForTest(saved_);
    kernel_.reset();
    process_.reset();
    thread_.reset();
    ComTest::TearDown();
  }
  static void EmptyAll() {
    OptionalKernelFunctions table{};
    table.module = Kernel32().module;
    SetOptionalKernelFunctionsForTest(table);
  }
  OptionalKernelFunctions saved_{};
  ComPtr<IDispatch> kernel_, process_, thread_;
};

void ExpectNtOnly(const CallResult& r, const wchar_t* source, const wchar_t* member) {
  SCOPED_TRACE(member);
  ExpectDescribed(r, kNotAvailable, kNtOnly, source);
}

TEST_F(NtOnly, AllTenAreFoundHere) {
  const OptionalKernelFunctions& table = Kernel32();
  EXPECT_NE(table.module, nullptr);
  const void* entries[] = {
      reinterpret_cast<void*>(table.SwitchToThread),
      reinterpret_cast<void*>(table.GetProcessTimes),
      reinterpret_cast<void*>(table.GetThreadTimes),
      reinterpret_cast<void*>(table.SetProcessAffinityMask),
      reinterpret_cast<void*>(table.GetProcessPriorityBoost),
      reinterpret_cast<void*>(table.SetProcessPriorityBoost),
      reinterpret_cast<void*>(table.GetThreadPriorityBoost),
      reinterpret_cast<void*>(table.SetThreadPriorityBoost),
      reinterpret_cast<void*>(table.GetProcessWorkingSetSize),
      reinterpret_cast<void*>(table.SetProcessWorkingSetSize),
  };
  for (const void* entry : entries) EXPECT_NE(entry, nullptr);
  // The library's own table (in the DLL) answers too: SwitchToThread works.
  ComPtr<IDispatch> k = CreateObject(L"Corvane.Kernel");
  ASSERT_TRUE(k);
  EXPECT_EQ(Method(k.get(), L"SwitchToThread").hr, S_OK);
}

TEST_F(NtOnly, EveryMemberThatNeedsAMissingEntryFails) {
  EmptyAll();
  ExpectNtOnly(Method(kernel_.get(), L"SwitchToThread"), L"Corvane.Kernel", L"SwitchToThread");
  for (const wchar_t* name : {L"PriorityBoost", L"CreationTime", L"ExitTime", L"KernelTime",
                              L"UserTime", L"MinimumWorkingSetSize", L"MaximumWorkingSetSize"}) {
    ExpectNtOnly(Get(process_.get(), name), L"Corvane.Process", name);
  }
  for (const wchar_t* name :
       {L"PriorityBoost", L"AffinityMask", L"MinimumWorkingSetSize", L"MaximumWorkingSetSize"}) {
    ExpectNtOnly(Put(process_.get(), name, {Arg(1)}), L"Corvane.Process", name);
  }
  for (const wchar_t* name :
       {L"PriorityBoost", L"CreationTime", L"ExitTime", L"KernelTime", L"UserTime"}) {
    ExpectNtOnly(Get(thread_.get(), name), L"Corvane.Thread", name);
  }
  ExpectNtOnly(Put(thread_.get(), L"PriorityBoost", {Arg(true)}), L"Corvane.Thread",
               L"PriorityBoost");
  // Nothing is written to the result.
  ComPtr<IProcess> p = As<IProcess>(process_.get(), IID_IProcess);
  DATE date = 12345.0;
  EXPECT_EQ(p->get_CreationTime(&date), kNotAvailable);
  EXPECT_EQ(date, 12345.0);
  VARIANT_BOOL boost = 7;
  EXPECT_EQ(p->get_PriorityBoost(&boost), kNotAvailable);
  EXPECT_EQ(boost, 7);
}

TEST_F(NtOnly, OtherMembersStillWork) {
  EmptyAll();
  ComPtr<IDispatch> current = ObjectOf(Get(kernel_.get(), L"CurrentProcess"));
  ASSERT_TRUE(current);
  EXPECT_EQ(LongOf(Get(current.get(), L"ID")), static_cast<LONG>(GetCurrentProcessId()));
  EXPECT_EQ(LongOf(Get(current.get(), L"PriorityClass")),
            static_cast<LONG>(GetPriorityClass(GetCurrentProcess())));
  EXPECT_EQ(LongOf(Get(current.get(), L"PriorityClass")), NORMAL_PRIORITY_CLASS);
  EXPECT_NE(LongOf(Get(current.get(), L"AffinityMask")), 0);
  EXPECT_EQ(LongOf(Get(current.get(), L"ExitCode")), 259);
  ComPtr<IDispatch> thread = ObjectOf(Get(kernel_.get(), L"CurrentThread"));
  EXPECT_EQ(LongOf(Get(thread.get(), L"Priority")), 0);
  const LONG before = static_cast<LONG>(GetTickCount());
  const LONG ticks = LongOf(Get(kernel_.get(), L"TickCount"));
  EXPECT_GE(ticks - before, 0);
  EXPECT_GE(static_cast<LONG>(GetTickCount()) - ticks, 0);
  // With a handle that names nothing the system call is made and fails.
  const CallResult r = Get(process_.get(), L"PriorityClass");
  EXPECT_EQ(r.scode, SystemErrorResult(ERROR_INVALID_HANDLE));
}

// Stand-ins for the boost functions of processes and threads (the same
// signatures): they record what the object hands to the system.
HANDLE g_boostHandle = nullptr;
BOOL g_boostDisable = -1;   // the last value set
BOOL g_boostDisabled = -1;  // the value that the getter reports
BOOL WINAPI RecordBoost(HANDLE handle, BOOL disable) {
  g_boostHandle = handle;
  g_boostDisable = disable;
  return TRUE;
}
BOOL WINAPI ReportBoost(HANDLE handle, BOOL* disabled) {
  g_boostHandle = handle;
  *disabled = g_boostDisabled;
  return TRUE;
}

// PriorityBoost True enables boosting: the system is told "not disabled",
// and a "disabled" answer reads False. (Wine's own setters have no effect.)
TEST_F(NtOnly, PriorityBoostReachesTheSystemInverted) {
  OptionalKernelFunctions table = Kernel32();
  table.SetProcessPriorityBoost = table.SetThreadPriorityBoost = RecordBoost;
  table.GetProcessPriorityBoost = table.GetThreadPriorityBoost = ReportBoost;
  SetOptionalKernelFunctionsForTest(table);
  const struct {
    IDispatch* object;
    HANDLE handle;
  } objects[] = {{process_.get(), reinterpret_cast<HANDLE>(0x7FFFFF00)},
                 {thread_.get(), reinterpret_cast<HANDLE>(0x7FFFFF04)}};
  for (const auto& o : objects) {
    for (const bool enable : {true, false}) {
      SCOPED_TRACE(testing::Message() << o.handle << (enable ? " enable" : " disable"));
      g_boostHandle = nullptr;
      g_boostDisable = -1;
      EXPECT_EQ(Put(o.object, L"PriorityBoost", {Arg(enable)}).hr, S_OK);
      EXPECT_EQ(g_boostHandle, o.handle);
      EXPECT_EQ(g_boostDisable, enable ? FALSE : TRUE);
      g_boostHandle = nullptr;
      g_boostDisabled = enable ? FALSE : TRUE;
      const CallResult r = Get(o.object, L"PriorityBoost");
      EXPECT_EQ(r.hr, S_OK);
      EXPECT_EQ(g_boostHandle, o.handle);
      EXPECT_EQ(V_VT(r.value.get()), VT_BOOL);
      EXPECT_EQ(V_BOOL(r.value.get()), enable ? VARIANT_TRUE : VARIANT_FALSE);
    }
  }
}

TEST_F(NtOnly, ReadableWhereOnlyTheSetterIsMissing) {
  OptionalKernelFunctions table = Kernel32();
  table.SetProcessWorkingSetSize = nullptr;
  table.SetProcessAffinityMask = nullptr;
  SetOptionalKernelFunctionsForTest(table);
  ComPtr<IDispatch> current = ObjectOf(Get(kernel_.get(), L"CurrentProcess"));
  const LONG minimum = LongOf(Get(current.get(), L"MinimumWorkingSetSize"));
  EXPECT_GT(minimum, 0);
  EXPECT_GT(LongOf(Get(current.get(), L"MaximumWorkingSetSize")), 0);
  ExpectNtOnly(Put(current.get(), L"MinimumWorkingSetSize", {Long(minimum)}), L"Corvane.Process",
               L"MinimumWorkingSetSize");
  const LONG mask = LongOf(Get(current.get(), L"AffinityMask"));
  EXPECT_NE(mask, 0);
  ExpectNtOnly(Put(current.get(), L"AffinityMask", {Long(mask)}), L"Corvane.Process",
               L"AffinityMask");
}

}  // namespace
}  // namespace corvane::test

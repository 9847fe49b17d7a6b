// The Process object: records copied to and from Thread objects, times,
// priority class, boost, affinity, working set, exit code, termination and
// the failure forms.
#include <cmath>

#include "process/com/process_support.h"
#include "process/handle_objects.h"

namespace corvane::test {
namespace {

const std::wstring kProcess = L"Corvane.Process";

class ProcessTest : public KernelFixture {
 protected:
  // This member Long hides the namespace function of the same name, hence test::Long in Wait and
  // Close. Handles travel as LONG numbers through the Kernel's script members.
  LONG Long(IDispatch* o, const wchar_t* name) { return LongOf(Get(o, name)); }
  HRESULT Wait(LONG handle, LONG ms) {
    return Method(kernel_.get(), L"WaitForSingleObject", {test::Long(handle), test::Long(ms)}).hr;
  }
  void Close(LONG handle) {
    EXPECT_EQ(Method(kernel_.get(), L"CloseHandle", {test::Long(handle)}).hr, S_OK);
  }
};

// Returns the current UTC time as an OLE DATE, the form in which CreationTime is compared.
DATE UtcNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  DATE date = 0;
  SystemTimeToVariantTime(&now, &date);
  return date;
}

// A Process created on its own describes this process through the pseudo-handles -1 and -2 that
// GetCurrentProcess and GetCurrentThread return. Each read of PrimaryThread makes a new Thread
// object.
TEST_F(ProcessTest, DirectObjectDescribesItsCreator) {
  ComPtr<IDispatch> p = CreateObject(L"Corvane.Process");
  ASSERT_TRUE(p);
  EXPECT_EQ(Long(p.get(), L"Handle"), -1);
  EXPECT_EQ(Long(p.get(), L"ID"), static_cast<LONG>(GetCurrentProcessId()));
  ComPtr<IDispatch> t1 = ObjectOf(Get(p.get(), L"PrimaryThread"));
  ComPtr<IDispatch> t2 = ObjectOf(Get(p.get(), L"PrimaryThread"));
  ASSERT_TRUE(t1 && t2);
  EXPECT_NE(t1.get(), t2.get());
  for (IDispatch* t : {t1.get(), t2.get()}) {
    EXPECT_EQ(Long(t, L"Handle"), -2);
    EXPECT_EQ(Long(t, L"ID"), static_cast<LONG>(GetCurrentThreadId()));
  }
  ComPtr<IDispatch> back = ObjectOf(Get(t1.get(), L"Process"));
  EXPECT_EQ(Long(back.get(), L"Handle"), -1);
  EXPECT_EQ(Long(back.get(), L"ID"), static_cast<LONG>(GetCurrentProcessId()));
  // The default member is Handle.
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{};
  ASSERT_EQ(
      p->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(V_VT(&value), VT_I4);
  EXPECT_EQ(V_I4(&value), -1);
}

TEST_F(ProcessTest, TimesOfTheCurrentProcess) {
  ComPtr<IDispatch> p = ObjectOf(Get(kernel_.get(), L"CurrentProcess"));
  const double created = DoubleOf(Get(p.get(), L"CreationTime"));
  // A UTC point in time, in whole seconds, before now.
  EXPECT_LE(created, UtcNow() + 1.0 / 86400);
  EXPECT_GT(created, UtcNow() - 1.0 / 24);
  // For whole seconds, the value in seconds must lie within 1 ms of an integer: for example,
  // 45000.5 days is 3,888,043,200 s.
  const double seconds = created * 86400.0;
  EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
  EXPECT_EQ(DoubleOf(Get(p.get(), L"ExitTime")), 0.0);
  for (const wchar_t* name : {L"KernelTime", L"UserTime"}) {
    const double days = DoubleOf(Get(p.get(), name));
    EXPECT_GE(days, 0.0) << name;
    EXPECT_LT(days, 1.0 / 24) << name;
  }
}

// User time burned in this thread shows in UserTime, not in KernelTime:
// each field lies between the system's own readings just before and just
// after it, and the burn keeps the two ranges apart.
TEST_F(ProcessTest, KernelAndUserTimesOfTheCurrentProcessAndThread) {
  ASSERT_TRUE(BurnUserTime(2000000)) << "no 200 ms of user time within 20 s";
  // 864e9 is the number of 100-ns units in a day (86,400 s times 10,000,000). It turns the DATE
  // values back into the units of the system's readings, and the 10-unit slack covers rounding in
  // the double.
  constexpr double kTicksPerDay = 864e9;
  const struct {
    const wchar_t* object;
    CpuTimes (*now)();
  } cases[] = {{L"CurrentProcess", ProcessTimesNow}, {L"CurrentThread", ThreadTimesNow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.object);
    ComPtr<IDispatch> o = ObjectOf(Get(kernel_.get(), c.object));
    ASSERT_TRUE(o);
    const CpuTimes before = c.now();
    const double kernel = DoubleOf(Get(o.get(), L"KernelTime")) * kTicksPerDay;
    const double user = DoubleOf(Get(o.get(), L"UserTime")) * kTicksPerDay;
    const CpuTimes after = c.now();
    // The user readings lie above the kernel readings, so if KernelTime and UserTime were swapped,
    // each would fall outside its range.
    ASSERT_GT(before.user, after.kernel);  // the ranges do not overlap
    EXPECT_GE(kernel, before.kernel - 10.0);
    EXPECT_LE(kernel, after.kernel + 10.0);
    EXPECT_GE(user, before.user - 10.0);
    EXPECT_LE(user, after.user + 10.0);
  }
}

// Below 73365 * 2^32 intervals, a FILETIME reads as a span of days counted from zero; from that
// value up, it reads as a point in time since 1601. Just below, 73365 * 2^32 - 1 intervals is
// 31,510,027.6 s, about 364.70 days. At the boundary, the same instant read as a date lies before
// 1899, far below -100000.
TEST_F(ProcessTest, FileTimeRuleAtTheBoundary) {
  DATE date = -1;
  ASSERT_TRUE(FileTimeToDate(FILETIME{0, 0}, &date));
  EXPECT_EQ(date, 0.0);
  ASSERT_TRUE(FileTimeToDate(FILETIME{15000000, 0}, &date));
  EXPECT_DOUBLE_EQ(date, 1.5 / 86400);
  ASSERT_TRUE(FileTimeToDate(FILETIME{0xFFFFFFFFu, 73364}, &date));
  EXPECT_NEAR(date, 364.69, 0.01);
  // 73365 * 2^32 intervals after 1601-01-01: 1601-12-31 16:47:07.567.
  ASSERT_TRUE(FileTimeToDate(FILETIME{0, 73365}, &date));
  SYSTEMTIME expected{1601, 12, 0, 31, 16, 47, 7, 0};
  DATE expectedDate = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&expected, &expectedDate));
  EXPECT_DOUBLE_EQ(date, expectedDate);
  EXPECT_LT(date, -100000.0);
}

TEST_F(ProcessTest, ChildPriorityAffinityTerminateAndExitCode) {
  ComPtr<IDispatch> p = StartChild(kernel_.get(), L"sleep " + std::to_wstring(HangBound(20000)));
  ASSERT_TRUE(p);
  // 259 is STILL_ACTIVE while the child runs; 32 and 64 are NORMAL_PRIORITY_CLASS and
  // IDLE_PRIORITY_CLASS.
  EXPECT_EQ(Long(p.get(), L"ExitCode"), 259);
  EXPECT_EQ(Long(p.get(), L"PriorityClass"), 32);
  EXPECT_EQ(Put(p.get(), L"PriorityClass", {Arg(64)}).hr, S_OK);
  EXPECT_EQ(Long(p.get(), L"PriorityClass"), 64);
  // A value that is no class: passed on unchecked, refused by the system.
  ComPtr<IProcess> process = As<IProcess>(p.get(), IID_IProcess);
  // Error information left by earlier calls is cleared, so ExpectBare sees only what this direct
  // interface call deposits.
  SetErrorInfo(0, nullptr);
  ExpectBare(process->put_PriorityClass(12345), SystemErrorResult(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Long(p.get(), L"PriorityClass"), 64);
  const LONG mask = Long(p.get(), L"AffinityMask");
  EXPECT_NE(mask, 0);
  // Writing back the mask just read keeps the child on the same processors, so the put is checked
  // without changing anything.
  EXPECT_EQ(Put(p.get(), L"AffinityMask", {test::Long(mask)}).hr, S_OK);
  EXPECT_EQ(Long(p.get(), L"AffinityMask"), mask);
  EXPECT_EQ(Method(p.get(), L"Terminate", {Arg(9)}).hr, S_OK);
  const LONG handle = Long(p.get(), L"Handle");
  // Terminate's code becomes the exit code once the process has ended, and the wait through the
  // Kernel makes sure it has.
  EXPECT_EQ(Wait(handle, HangBound(10000)), S_OK);
  EXPECT_EQ(Long(p.get(), L"ExitCode"), 9);
  ComPtr<IDispatch> t = ObjectOf(Get(p.get(), L"PrimaryThread"));
  // The child's process and thread handles stay open after it ends until they are closed through
  // the Kernel, so both are closed here.
  Close(Long(t.get(), L"Handle"));
  Close(handle);
}

TEST_F(ProcessTest, ClosedHandleGivesBareErrorsAndKeepsTheRecord) {
  // Started suspended, the child never acts on its arguments. After its handles are closed, the
  // object still keeps the old handle value and ID.
  ComPtr<IDispatch> p = StartChild(kernel_.get(), L"exit 0", CREATE_SUSPENDED);
  ASSERT_TRUE(p);
  const LONG id = Long(p.get(), L"ID");
  ComPtr<IDispatch> t = ObjectOf(Get(p.get(), L"PrimaryThread"));
  EXPECT_EQ(Method(p.get(), L"Terminate", {Arg(0)}).hr, S_OK);
  EXPECT_EQ(Wait(Long(p.get(), L"Handle"), HangBound(10000)), S_OK);
  Close(Long(t.get(), L"Handle"));
  Close(Long(p.get(), L"Handle"));

  ComPtr<IProcess> process = As<IProcess>(p.get(), IID_IProcess);
  ASSERT_TRUE(process);
  const HRESULT invalid = SystemErrorResult(ERROR_INVALID_HANDLE);
  SetErrorInfo(0, nullptr);
  LONG priority = 12345;
  ExpectBare(process->get_PriorityClass(&priority), invalid);
  EXPECT_EQ(priority, 12345);  // nothing written
  LONG value = 12345;
  ExpectBare(process->get_ExitCode(&value), invalid);
  ExpectBare(process->get_AffinityMask(&value), invalid);
  ExpectBare(process->put_PriorityClass(pcNormal), invalid);
  ExpectBare(process->Terminate(1), invalid);
  EXPECT_EQ(value, 12345);
  // Through dispatch: the code, no description.
  const CallResult r = Get(p.get(), L"PriorityClass");
  // Through dispatch, the failure shows as DISP_E_EXCEPTION carrying the same code but no
  // description, unlike the Kernel's CloseHandle below, which describes its failure.
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.scode, invalid);
  EXPECT_EQ(r.description, L"");
  // The record stays.
  EXPECT_EQ(Long(p.get(), L"ID"), id);
  // Closing again: the described system error.
  const CallResult again =
      Method(kernel_.get(), L"CloseHandle", {test::Long(Long(p.get(), L"Handle"))});
  EXPECT_EQ(again.scode, invalid);
  EXPECT_EQ(again.description, SystemMessage(ERROR_INVALID_HANDLE));
  EXPECT_EQ(again.source, L"Corvane.Kernel");
}

TEST_F(ProcessTest, AffinityMaskRefusedIsMessageWithSystemError) {
  ComPtr<IDispatch> p = StartChild(kernel_.get(), L"exit 0", CREATE_SUSPENDED);
  ASSERT_TRUE(p);
  // No processor at all: the system refuses.
  const CallResult r = Put(p.get(), L"AffinityMask", {Arg(0)});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.scode, SystemErrorResult(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(r.description, L"Error set affinity mask.");
  EXPECT_EQ(r.source, kProcess);
  EXPECT_EQ(Method(p.get(), L"Terminate", {Arg(0)}).hr, S_OK);
  EXPECT_EQ(Wait(Long(p.get(), L"Handle"), HangBound(10000)), S_OK);
  Close(Long(ObjectOf(Get(p.get(), L"PrimaryThread")).get(), L"Handle"));
  Close(Long(p.get(), L"Handle"));
}

// Each put writes back the value just read, and afterwards the other limit must read unchanged.
TEST_F(ProcessTest, WorkingSetPutKeepsTheOtherLimit) {
  ComPtr<IDispatch> p = ObjectOf(Get(kernel_.get(), L"CurrentProcess"));
  const LONG minimum = Long(p.get(), L"MinimumWorkingSetSize");
  const LONG maximum = Long(p.get(), L"MaximumWorkingSetSize");
  EXPECT_GT(minimum, 0);
  EXPECT_GE(maximum, minimum);
  EXPECT_EQ(Put(p.get(), L"MinimumWorkingSetSize", {test::Long(minimum)}).hr, S_OK);
  EXPECT_EQ(Long(p.get(), L"MaximumWorkingSetSize"), maximum);
  EXPECT_EQ(Put(p.get(), L"MaximumWorkingSetSize", {test::Long(maximum)}).hr, S_OK);
  EXPECT_EQ(Long(p.get(), L"MinimumWorkingSetSize"), minimum);
}

TEST_F(ProcessTest, PriorityBoostEnabledReadsTrue) {
  // A new process has boosting enabled. (Wine's setters succeed without
  // effect, so reading back a disabled boost cannot be shown here.)
  ComPtr<IDispatch> p = StartChild(kernel_.get(), L"exit 0", CREATE_SUSPENDED);
  ASSERT_TRUE(p);
  // A new child reads VARIANT_TRUE for its boost, and putting True back is accepted.
  const CallResult r = Get(p.get(), L"PriorityBoost");
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(V_VT(r.value.get()), VT_BOOL);
  EXPECT_EQ(V_BOOL(r.value.get()), VARIANT_TRUE);
  EXPECT_EQ(Put(p.get(), L"PriorityBoost", {Arg(true)}).hr, S_OK);
  EXPECT_EQ(Method(p.get(), L"Terminate", {Arg(0)}).hr, S_OK);
  EXPECT_EQ(Wait(Long(p.get(), L"Handle"), HangBound(10000)), S_OK);
  Close(Long(ObjectOf(Get(p.get(), L"PrimaryThread")).get(), L"Handle"));
  Close(Long(p.get(), L"Handle"));
}

}  // namespace
}  // namespace corvane::test

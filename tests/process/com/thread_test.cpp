// The Thread object: records, suspension counts, priority, times, exit code
// and the failure forms.
#include "process/com/process_support.h"

namespace corvane::test {
namespace {

// Fixture helpers that read through IDispatch on the objects the tests create. Kernel handles
// opened by a test are closed here so they do not outlive it.
class ThreadTest : public KernelFixture {
 protected:
  // Reads a property and converts it to LONG, so a test can compare it with one expression.
  LONG Long(IDispatch* o, const wchar_t* name) { return LongOf(Get(o, name)); }
  // Closes a kernel handle through the scripted kernel object's CloseHandle method rather than the
  // API directly, which checks that path as well.
  void Close(LONG handle) {
    EXPECT_EQ(Method(kernel_.get(), L"CloseHandle", {test::Long(handle)}).hr, S_OK);
  }
};

// A thread object created directly describes the calling thread through the pseudo-handles. Those
// are -2 for the current thread and -1 for the current process, and not real kernel handles.
TEST_F(ThreadTest, DirectObjectDescribesItsCreator) {
  ComPtr<IDispatch> t = CreateObject(L"Corvane.Thread");
  ASSERT_TRUE(t);
  EXPECT_EQ(Long(t.get(), L"Handle"), -2);
  EXPECT_EQ(Long(t.get(), L"ID"), static_cast<LONG>(GetCurrentThreadId()));
  ComPtr<IDispatch> p = ObjectOf(Get(t.get(), L"Process"));
  EXPECT_EQ(Long(p.get(), L"ID"), static_cast<LONG>(GetCurrentProcessId()));
  EXPECT_EQ(Long(p.get(), L"Handle"), -1);
  ComPtr<IDispatch> current = ObjectOf(Get(kernel_.get(), L"CurrentThread"));
  EXPECT_EQ(Long(ObjectOf(Get(current.get(), L"Process")).get(), L"ID"),
            Long(ObjectOf(Get(kernel_.get(), L"CurrentProcess")).get(), L"ID"));
}

// The process is started running, so its primary thread starts with a suspend count of zero.
TEST_F(ThreadTest, SuspendAndResumeAnotherProcessesThread) {
  ComPtr<IDispatch> p =
      StartChild(kernel_.get(), L"sleep " + std::to_wstring(HangBound(20000)) + L" 4");
  ASSERT_TRUE(p);
  ComPtr<IDispatch> t = ObjectOf(Get(p.get(), L"PrimaryThread"));
  // Each call returns the count from before the call. Two suspends therefore give 0 and then 1.
  EXPECT_EQ(LongOf(Method(t.get(), L"SuspendThread")), 0);
  EXPECT_EQ(LongOf(Method(t.get(), L"SuspendThread")), 1);
  // The two resumes give 2 and then 1, which leaves the thread running again.
  EXPECT_EQ(LongOf(Method(t.get(), L"ResumeThread")), 2);
  EXPECT_EQ(LongOf(Method(t.get(), L"ResumeThread")), 1);
  // 259 is STILL_ACTIVE, and a live thread has no exit time yet, so ExitTime reads 0.
  EXPECT_EQ(Long(t.get(), L"ExitCode"), 259);
  EXPECT_EQ(DoubleOf(Get(t.get(), L"ExitTime")), 0.0);
  // Ending the only thread ends the process with the same code.
  EXPECT_EQ(Method(t.get(), L"Terminate", {Arg(4)}).hr, S_OK);
  // Waiting on the process handle guarantees the exit codes below are final before they are read.
  const LONG handle = Long(p.get(), L"Handle");
  EXPECT_EQ(
      Method(kernel_.get(), L"WaitForSingleObject", {test::Long(handle), Arg(HangBound(10000))}).hr,
      S_OK);
  EXPECT_EQ(Long(t.get(), L"ExitCode"), 4);
  EXPECT_EQ(Long(p.get(), L"ExitCode"), 4);
  Close(Long(t.get(), L"Handle"));
  Close(handle);
}

// The process is created suspended and terminated, and its handles are closed. Each call after
// that sees ERROR_INVALID_HANDLE.
TEST_F(ThreadTest, ClosedHandleGivesBareErrorsAndMinusOne) {
  ComPtr<IDispatch> p = StartChild(kernel_.get(), L"exit 0", CREATE_SUSPENDED);
  ASSERT_TRUE(p);
  ComPtr<IDispatch> t = ObjectOf(Get(p.get(), L"PrimaryThread"));
  const LONG id = Long(t.get(), L"ID");
  EXPECT_EQ(Method(p.get(), L"Terminate", {Arg(0)}).hr, S_OK);
  EXPECT_EQ(Method(kernel_.get(), L"WaitForSingleObject",
                   {test::Long(Long(p.get(), L"Handle")), Arg(HangBound(10000))})
                .hr,
            S_OK);
  // Both handles must be closed before the raw interface is used, or the calls below would still
  // succeed.
  Close(Long(t.get(), L"Handle"));
  Close(Long(p.get(), L"Handle"));

  ComPtr<IThread> thread = As<IThread>(t.get(), IID_IThread);
  ASSERT_TRUE(thread);
  const HRESULT invalid = SystemErrorResult(ERROR_INVALID_HANDLE);
  // Clears any pending error info, so each check below sees only what its own call leaves.
  SetErrorInfo(0, nullptr);
  LONG count = 12345;
  ExpectBare(thread->ResumeThread(&count), invalid);
  // A failed count call writes -1 to its output, while the failed priority read leaves its output
  // untouched.
  EXPECT_EQ(count, -1);
  count = 12345;
  ExpectBare(thread->SuspendThread(&count), invalid);
  EXPECT_EQ(count, -1);
  LONG priority = 12345;
  ExpectBare(thread->get_Priority(&priority), invalid);
  EXPECT_EQ(priority, 12345);
  ExpectBare(thread->put_Priority(tpNormal), invalid);
  ExpectBare(thread->Terminate(0), invalid);
  // ExitCode: the message with the system error.
  LONG code = 12345;
  EXPECT_EQ(thread->get_ExitCode(&code), invalid);
  EXPECT_EQ(code, 12345);
  const ErrorInfoText info = TakeErrorInfo();
  EXPECT_EQ(info.description, L"Error get exit code.");
  EXPECT_EQ(info.source, L"Corvane.Thread");
  // The ID stays readable after the handle is closed.
  EXPECT_EQ(Long(t.get(), L"ID"), id);
}

// 15 is the time-critical level. It is set back to 0 afterwards so the test thread is not left
// raised.
TEST_F(ThreadTest, PriorityTimesAndBoostOfTheCurrentThread) {
  ComPtr<IDispatch> t = ObjectOf(Get(kernel_.get(), L"CurrentThread"));
  EXPECT_EQ(Long(t.get(), L"Priority"), 0);
  EXPECT_EQ(Put(t.get(), L"Priority", {Arg(15)}).hr, S_OK);
  EXPECT_EQ(Long(t.get(), L"Priority"), 15);
  EXPECT_EQ(Put(t.get(), L"Priority", {Arg(0)}).hr, S_OK);
  ComPtr<IThread> thread = As<IThread>(t.get(), IID_IThread);
  SetErrorInfo(0, nullptr);
  ExpectBare(thread->put_Priority(12345), SystemErrorResult(ERROR_INVALID_PARAMETER));
  // A rejected value leaves the earlier priority in place.
  EXPECT_EQ(Long(t.get(), L"Priority"), 0);
  EXPECT_EQ(Long(t.get(), L"ExitCode"), 259);
  EXPECT_EQ(DoubleOf(Get(t.get(), L"ExitTime")), 0.0);
  const double created = DoubleOf(Get(t.get(), L"CreationTime"));
  EXPECT_GT(created, 40000.0);  // a point in time after 2009
  for (const wchar_t* name : {L"KernelTime", L"UserTime"}) {
    const double days = DoubleOf(Get(t.get(), name));
    EXPECT_GE(days, 0.0) << name;
    // The current thread has run for less than one hour, which is 1/24 of a day.
    EXPECT_LT(days, 1.0 / 24) << name;
  }
  // Boosting is enabled for a new thread.
  const CallResult boost = Get(t.get(), L"PriorityBoost");
  EXPECT_EQ(boost.hr, S_OK);
  EXPECT_EQ(V_BOOL(boost.value.get()), VARIANT_TRUE);
  EXPECT_EQ(Put(t.get(), L"PriorityBoost", {Arg(true)}).hr, S_OK);
}

}  // namespace
}  // namespace corvane::test

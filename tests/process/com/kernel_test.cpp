// The Kernel object: process creation and waiting, handles, environment,
// machine values and counters.
#include <string>
#include <vector>

#include "process/com/process_support.h"
#include "process/handle_objects.h"

namespace corvane::test {
namespace {

const std::wstring kKernel = L"Corvane.Kernel";
const std::wstring kTimedOut =
    L"The time-out interval elapsed, and the object's state is nonsignaled.";

class KernelTest : public KernelFixture {
 protected:
  LONG HandleOf(IDispatch* o) { return LongOf(Get(o, L"Handle")); }
  void Close(LONG handle) {
    EXPECT_EQ(Method(kernel_.get(), L"CloseHandle", {Long(handle)}).hr, S_OK);
  }
  void CloseBoth(IDispatch* process) {
    ComPtr<IDispatch> thread = ObjectOf(Get(process, L"PrimaryThread"));
    Close(HandleOf(thread.get()));
    Close(HandleOf(process));
  }
};

TEST_F(KernelTest, CreateProcessReturnsTheNewProcessAndItsExitCode) {
  ComPtr<IDispatch> p = StartChild(kernel_.get(), L"exit 3");
  ASSERT_TRUE(p);
  const LONG handle = HandleOf(p.get());
  ComPtr<IDispatch> t = ObjectOf(Get(p.get(), L"PrimaryThread"));
  ASSERT_TRUE(t);
  // The values are those of the new process: the handle names the id.
  EXPECT_EQ(static_cast<DWORD>(LongOf(Get(p.get(), L"ID"))), GetProcessId(HandleFromLong(handle)));
  EXPECT_EQ(static_cast<DWORD>(LongOf(Get(t.get(), L"ID"))),
            GetThreadId(HandleFromLong(HandleOf(t.get()))));
  EXPECT_NE(LongOf(Get(p.get(), L"ID")), static_cast<LONG>(GetCurrentProcessId()));
  EXPECT_EQ(Method(kernel_.get(), L"WaitForSingleObject", {Long(handle), Arg(-1)}).hr, S_OK);
  EXPECT_EQ(LongOf(Get(p.get(), L"ExitCode")), 3);
  EXPECT_EQ(LongOf(Get(t.get(), L"ExitCode")), 3);
  // A finished process: toNoWait answers at once.
  EXPECT_EQ(Method(kernel_.get(), L"WaitForSingleObject", {Long(handle), Arg(0)}).hr, S_OK);
  CloseBoth(p.get());
}

// How many handles of this process name another process or a thread of
// one. (Wine's handle count stays 0, so the handle table is walked; freed
// slots are reused lowest first, so the few hundred handles of a test
// program lie far below the end of the walk.)
int HandlesToOtherProcesses() {
  int count = 0;
  const DWORD self = GetCurrentProcessId();
  for (ULONG_PTR value = 4; value < 0x2000; value += 4) {
    const HANDLE handle = reinterpret_cast<HANDLE>(value);
    DWORD owner = GetProcessId(handle);
    if (!owner) owner = GetProcessIdOfThread(handle);
    if (owner && owner != self) ++count;
  }
  return count;
}

TEST_F(KernelTest, CreateProcessWithTimeOutWaitsAndReturnsNoObject) {
  const int handlesBefore = HandlesToOtherProcesses();
  const std::wstring exit5 = ChildCommand(L"exit 5");
  const CallResult waited = Method(kernel_.get(), L"CreateProcess",
                                   {Arg::Missing(), Arg(exit5.c_str()), Arg(false), Arg(0),
                                    Arg::Missing(), Arg::Missing(), Arg(-1)});
  EXPECT_EQ(waited.hr, S_OK);
  EXPECT_FALSE(ObjectOf(waited));
  // Neither the process's nor the thread's handle is left open.
  EXPECT_EQ(HandlesToOtherProcesses(), handlesBefore);

  // 1 ms on a sleeper: the time-out failure, and the child keeps running.
  const std::wstring sleeper = ChildCommand(L"sleep " + std::to_wstring(HangBound(20000)));
  const CallResult r = Method(kernel_.get(), L"CreateProcess",
                              {Arg::Missing(), Arg(sleeper.c_str()), Arg(false), Arg(0),
                               Arg::Missing(), Arg::Missing(), Arg(1)});
  ExpectDescribed(r, kOperationFailed, kTimedOut, kKernel);
  EXPECT_FALSE(ObjectOf(r));
  EXPECT_EQ(HandlesToOtherProcesses(), handlesBefore);
  EXPECT_EQ(EndLeftoverChildren(), 1);
}

// CreateProcess is dispatched by the object: named arguments (as VBA
// writes them) land on their parameters.
TEST_F(KernelTest, CreateProcessTakesNamedArguments) {
  const std::wstring exit5 = ChildCommand(L"exit 5");
  DISPID ids[3] = {};
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"CreateProcess"), const_cast<LPOLESTR>(L"CommandLine"),
                      const_cast<LPOLESTR>(L"TimeOut")};
  ASSERT_EQ(kernel_->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
  auto invoke = [&](std::initializer_list<Arg> args, DISPID* named, UINT namedCount, UINT* argErr) {
    std::vector<VARIANT> raw;
    for (const Arg& a : args) raw.push_back(a.v);  // already last first
    DISPPARAMS dp{raw.data(), named, static_cast<UINT>(raw.size()), namedCount};
    UniqueVariant result;
    return kernel_->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &dp, result.get(), nullptr,
                           argErr);
  };
  DISPID named[2] = {ids[2], ids[1]};  // TimeOut, CommandLine
  UINT argErr = 99;
  EXPECT_EQ(invoke({Arg(-1), Arg(exit5.c_str())}, named, 2, &argErr), S_OK);
  EXPECT_EQ(EndLeftoverChildren(), 0);  // waited for

  DISPID unknown[1] = {42};
  EXPECT_EQ(invoke({Arg(exit5.c_str())}, unknown, 1, &argErr), DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(argErr, 0u);
  // A value that is no string: a type mismatch, pointing at that argument.
  SAFEARRAY* notText = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  EXPECT_EQ(invoke({Arg::Array(notText, VT_VARIANT), Arg::Missing()}, nullptr, 0, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
}

TEST_F(KernelTest, CreateProcessFailureIsDescribed) {
  const CallResult r =
      Method(kernel_.get(), L"CreateProcess", {Arg::Missing(), Arg(L"Z:\\no\\such\\program.exe")});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_TRUE(r.scode == SystemErrorResult(ERROR_FILE_NOT_FOUND) ||
              r.scode == SystemErrorResult(ERROR_PATH_NOT_FOUND))
      << std::hex << r.scode;
  EXPECT_EQ(r.description, SystemMessage(r.scode & 0xFFFF));
  EXPECT_EQ(r.source, kKernel);
  // Neither a program nor a command line: refused, not handed to the system.
  ExpectDescribed(Method(kernel_.get(), L"CreateProcess"),
                  SystemErrorResult(ERROR_INVALID_PARAMETER),
                  SystemMessage(ERROR_INVALID_PARAMETER), kKernel);
}

// The flag of the extended startup record (which the member never passes):
// refused with the bare invalid-parameter error, and no process starts.
TEST_F(KernelTest, ExtendedStartupFlagIsRefusedBeforeTheSystemIsCalled) {
  const std::wstring child = ChildCommand(L"exit 0");
  const LONG flags[] = {0x80000, -1, 0x80000 | CREATE_SUSPENDED, 0x7FFFFFFF};
  ComPtr<IKernel> direct = As<IKernel>(kernel_.get(), IID_IKernel);
  ASSERT_TRUE(direct);
  for (const LONG f : flags) {
    SCOPED_TRACE(f);
    SetErrorInfo(0, nullptr);
    const CallResult r = Method(kernel_.get(), L"CreateProcess",
                                {Arg::Missing(), Arg(child.c_str()), Arg(false), Long(f)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, SystemErrorResult(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(r.description, L"");
    EXPECT_FALSE(ObjectOf(r));
    IProcess* process = nullptr;
    UniqueBstr command(SysAllocString(child.c_str()));
    ExpectBare(direct->CreateProcess(nullptr, command.get(), VARIANT_FALSE, f, nullptr, nullptr, 0,
                                     &process),
               SystemErrorResult(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(process, nullptr);
    EXPECT_EQ(EndLeftoverChildren(), 0);
  }
  // Every other bit passes as before (CREATE_SUSPENDED here).
  ComPtr<IDispatch> p = StartChild(kernel_.get(), L"exit 0", CREATE_SUSPENDED);
  ASSERT_TRUE(p);
  EXPECT_EQ(EndLeftoverChildren(), 1);
  CloseBoth(p.get());
}

TEST_F(KernelTest, SuspendedCreationRunsAfterResume) {
  ComPtr<IDispatch> p = StartChild(kernel_.get(), L"exit 7", CREATE_SUSPENDED);
  ASSERT_TRUE(p);
  const LONG handle = HandleOf(p.get());
  ComPtr<IDispatch> t = ObjectOf(Get(p.get(), L"PrimaryThread"));
  ExpectDescribed(Method(kernel_.get(), L"WaitForSingleObject", {Long(handle), Arg(0)}),
                  kOperationFailed, kTimedOut, kKernel);
  EXPECT_EQ(LongOf(Get(p.get(), L"ExitCode")), 259);
  EXPECT_EQ(LongOf(Method(t.get(), L"ResumeThread")), 1);
  EXPECT_EQ(LongOf(Method(t.get(), L"ResumeThread")), 0);
  EXPECT_EQ(Method(kernel_.get(), L"WaitForSingleObject", {Long(handle), Arg(HangBound(10000))}).hr,
            S_OK);
  EXPECT_EQ(LongOf(Get(p.get(), L"ExitCode")), 7);
  CloseBoth(p.get());
}

// Thread starts (stdcall on x86, as CreateThread requires).
DWORD WINAPI TakeAndAbandon(void* mutex) {
  return WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
}

struct ThreadSeen {
  LONG reported = 0;
  DWORD actual = 0;
};

DWORD WINAPI ReportCurrentThread(void* arg) {
  auto* s = static_cast<ThreadSeen*>(arg);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    ComPtr<IDispatch> k = CreateObject(L"Corvane.Kernel");
    ComPtr<IDispatch> t = k ? ObjectOf(Get(k.get(), L"CurrentThread")) : ComPtr<IDispatch>();
    s->reported = t ? LongOf(Get(t.get(), L"ID")) : 0;
    s->actual = GetCurrentThreadId();
  }
  CoUninitialize();
  return 0;
}

TEST_F(KernelTest, WaitOutcomes) {
  // An abandoned mutex: 0x80040002, and the caller owns the mutex.
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  {
    const UniqueHandle owner(CreateThread(nullptr, 0, TakeAndAbandon, mutex.get(), 0, nullptr));
    WaitForSingleObject(owner.get(), INFINITE);
  }
  const CallResult r =
      Method(kernel_.get(), L"WaitForSingleObject", {Long(LongFromHandle(mutex.get())), Arg(1000)});
  ExpectDescribed(
      r, kLimitReached,
      L"The specified object is a mutex object that was not released by the thread that "
      L"owned the mutex object before the owning thread terminated. Ownership of the "
      L"mutex object is granted to the calling thread, and the mutex is set to "
      L"nonsignaled.",
      kKernel);
  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  mutex.reset();
  // A handle that is no handle: the described system error.
  ExpectDescribed(Method(kernel_.get(), L"WaitForSingleObject", {Arg(0x7FFFFF00), Arg(0)}),
                  SystemErrorResult(ERROR_INVALID_HANDLE), SystemMessage(ERROR_INVALID_HANDLE),
                  kKernel);
  ExpectDescribed(Method(kernel_.get(), L"CloseHandle", {Arg(0x7FFFFF00)}),
                  SystemErrorResult(ERROR_INVALID_HANDLE), SystemMessage(ERROR_INVALID_HANDLE),
                  kKernel);
}

TEST_F(KernelTest, PseudoHandlesAndIds) {
  ComPtr<IDispatch> p = ObjectOf(Get(kernel_.get(), L"CurrentProcess"));
  ComPtr<IDispatch> t = ObjectOf(Get(kernel_.get(), L"CurrentThread"));
  ASSERT_TRUE(p && t);
  EXPECT_EQ(HandleOf(p.get()), -1);
  EXPECT_EQ(HandleOf(t.get()), -2);
  EXPECT_EQ(LongOf(Get(p.get(), L"ID")), static_cast<LONG>(GetCurrentProcessId()));
  EXPECT_EQ(LongOf(Get(t.get(), L"ID")), static_cast<LONG>(GetCurrentThreadId()));
  EXPECT_EQ(LongOf(Get(ObjectOf(Get(t.get(), L"Process")).get(), L"ID")),
            static_cast<LONG>(GetCurrentProcessId()));
  // The pseudo-handle round-trips: waiting on the current thread times out.
  ExpectDescribed(Method(kernel_.get(), L"WaitForSingleObject", {Arg(-2), Arg(0)}),
                  kOperationFailed, kTimedOut, kKernel);
  // On another thread, CurrentThread names that thread.
  ThreadSeen seen;
  {
    const UniqueHandle worker(CreateThread(nullptr, 0, ReportCurrentThread, &seen, 0, nullptr));
    ASSERT_TRUE(worker);
    WaitForSingleObject(worker.get(), INFINITE);
  }
  EXPECT_EQ(static_cast<DWORD>(seen.reported), seen.actual);
  EXPECT_NE(seen.actual, GetCurrentThreadId());
}

}  // namespace
}  // namespace corvane::test

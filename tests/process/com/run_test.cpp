// Kernel.Run: both outputs and the input served at once, the output limit,
// code pages, the time-out that ends the whole process tree, and failures.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "process/com/process_support.h"
#include "process/run_program.h"

namespace corvane::test {
namespace {

const std::wstring kKernel = L"Corvane.Kernel";

// The lines that "childproc spew" writes to one stream.
std::string Spewed(const char* prefix, int lines) {
  std::string text;
  char line[32];
  for (int i = 0; i < lines; ++i) {
    snprintf(line, sizeof line, "%s %07d\n", prefix, i);
    text += line;
  }
  return text;
}

// True while a process with this id runs childproc.exe (Toolhelp snapshot).
bool ChildRunning(DWORD id) {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  bool running = false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID != id || _wcsicmp(entry.szExeFile, L"childproc.exe") != 0) continue;
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id));
    DWORD code = 0;
    running = process && GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
  }
  return running;
}

// The kernel handles open in this process, counted in the system's table of
// all handles: one call. (Asking about each handle value instead is a call to
// the system per value, which tests running alongside can make slow enough
// to take most of the test's time bound.) -1 when the table is not to be had.
int OpenHandles() {
  struct Entry {  // one handle of the table
    ULONG process;
    BYTE type;
    BYTE flags;
    USHORT value;
    void* object;
    ACCESS_MASK access;
  };
  struct Table {
    ULONG count;
    Entry entries[1];
  };
  using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  std::vector<char> buffer(1 << 16);
  LONG status;
  while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                         nullptr)) == kInfoLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0) return -1;
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  int open = 0;
  for (ULONG i = 0; i < table->count; ++i) {
    if (table->entries[i].process == GetCurrentProcessId()) ++open;
  }
  return open;
}

class RunTest : public KernelFixture {
 protected:
  // Kernel.Run of the child with args; further arguments in script order.
  CallResult Run(const std::wstring& args, std::initializer_list<Arg> more = {}) {
    std::vector<Arg> list{Arg(ChildCommand(args).c_str())};
    for (const Arg& a : more) list.push_back(a);
    return RunWith(list);
  }
  CallResult RunWith(const std::vector<Arg>& list) {
    // Call takes an initializer list: up to seven arguments are spelled out.
    const Arg none = Arg::Missing();
    auto at = [&](size_t i) -> const Arg& { return i < list.size() ? list[i] : none; };
    return Method(kernel_.get(), L"Run", {at(0), at(1), at(2), at(3), at(4), at(5), at(6)});
  }
  static std::wstring Text(IDispatch* result, const wchar_t* member) {
    const CallResult r = Get(result, member);
    EXPECT_EQ(r.hr, S_OK) << r.description;
    return V_VT(r.value.get()) == VT_BSTR ? Bstr(r.value.get()) : L"<not a string>";
  }
  static bool Flag(IDispatch* result, const wchar_t* member) {
    const CallResult r = Get(result, member);
    EXPECT_EQ(V_VT(r.value.get()), VT_BOOL) << member;
    return V_BOOL(r.value.get()) == VARIANT_TRUE;
  }
  // The bytes of OutputBytes or ErrorBytes.
  static std::string Bytes(IDispatch* result, const wchar_t* member) {
    ComPtr<IDispatch> array = ObjectOf(Get(result, member));
    if (!array) return "<no object>";
    const CallResult whole = Get(array.get(), L"ByteArray");
    return V_VT(whole.value.get()) == (VT_ARRAY | VT_UI1) ? BytesOf(whole.value.get()) : "";
  }
};

TEST_F(RunTest, MegabytesOnBothStreamsAtOnce) {
  // 1.2 MB on each stream, written in alternating pieces: a runner that
  // reads one stream to its end before the other deadlocks here.
  constexpr int kLines = 100000;
  const CallResult r =
      Run(L"spew 100000", {Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg(HangBound(60000))});
  ASSERT_EQ(r.hr, S_OK) << r.description;
  ComPtr<IDispatch> result = ObjectOf(r);
  ASSERT_TRUE(result);
  EXPECT_EQ(LongOf(Get(result.get(), L"ExitCode")), 0);
  EXPECT_FALSE(Flag(result.get(), L"TimedOut"));
  EXPECT_FALSE(Flag(result.get(), L"Truncated"));
  EXPECT_TRUE(Text(result.get(), L"Output") == Widen(Spewed("out", kLines)));
  EXPECT_TRUE(Text(result.get(), L"ErrorOutput") == Widen(Spewed("err", kLines)));
  EXPECT_EQ(Bytes(result.get(), L"ErrorBytes").size(), Spewed("err", kLines).size());
  // The default member is the output.
  DISPPARAMS none{};
  UniqueVariant value;
  ASSERT_EQ(result->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value.get(),
                           nullptr, nullptr),
            S_OK);
  EXPECT_TRUE(V_VT(value.get()) == VT_BSTR && Bstr(value.get()) == Widen(Spewed("out", kLines)));
  EXPECT_GE(DoubleOf(Get(result.get(), L"Elapsed")), 0.0);
}

TEST_F(RunTest, InputIsEchoedBackWhileOutputIsRead) {
  // More input than a pipe holds, echoed at once: writing all input before
  // reading any output would deadlock.
  std::wstring input;
  for (int i = 0; input.size() < 300000; ++i)
    input += L"line " + std::to_wstring(i) + L" \u00e9\r\n";
  const CallResult r = Run(L"echo", {Arg(input.c_str()), Arg::Missing(), Arg::Missing(),
                                     Arg(HangBound(60000)), Arg(65001)});
  ASSERT_EQ(r.hr, S_OK) << r.description;
  ComPtr<IDispatch> result = ObjectOf(r);
  EXPECT_TRUE(Text(result.get(), L"Output") == input);
  EXPECT_EQ(Text(result.get(), L"ErrorOutput"), L"");
  EXPECT_EQ(LongOf(Get(result.get(), L"ExitCode")), 0);

  // Bytes go in as they are, from a byte array or a ByteArray object.
  ComPtr<IDispatch> bytes = CreateObject(L"Corvane.ByteArray");
  ASSERT_EQ(Put(bytes.get(), L"ByteArray", {Arg::Array(MakeBytes({0x00, 0xFF, 0x0D, 0x0A}))}).hr,
            S_OK);
  for (const Arg& given : {Arg(bytes.get()), Arg::Array(MakeBytes({0x00, 0xFF, 0x0D, 0x0A}))}) {
    ComPtr<IDispatch> echoed = ObjectOf(Run(L"echo", {given}));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(Bytes(echoed.get(), L"OutputBytes"), std::string("\x00\xFF\r\n", 4));
  }
}

TEST_F(RunTest, TimeOutEndsTheProgramAndTheProcessesItStarted) {
  // "tree" prints within a tenth of a second on a quiet machine; the
  // time-out gives it a hundred times that, so its output is there on a
  // loaded one too.
  const CallResult r = Run(L"tree", {Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg(10000)});
  ASSERT_EQ(r.hr, S_OK) << r.description;
  ComPtr<IDispatch> result = ObjectOf(r);
  EXPECT_TRUE(Flag(result.get(), L"TimedOut"));
  EXPECT_EQ(LongOf(Get(result.get(), L"ExitCode")), -1);
  unsigned long grandchild = 0;
  const std::wstring output = Text(result.get(), L"Output");
  ASSERT_EQ(swscanf(output.c_str(), L"grandchild %lu", &grandchild), 1) << output;
  // Nothing is left: neither the program nor the process it started.
  EXPECT_FALSE(ChildRunning(grandchild));
  EXPECT_EQ(EndLeftoverChildren(), 0);
}

TEST_F(RunTest, ProcessesLeftBehindEndWhenTheProgramEnds) {
  // "leave" ends at once and leaves a process that holds its output open for
  // ten minutes. Ended with the program, it lets the run end by itself; left
  // running, it holds the run to the time-out, 60 s: hundreds of times what
  // the program takes on a quiet machine.
  const CallResult r =
      Run(L"leave", {Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg(HangBound(60000))});
  ASSERT_EQ(r.hr, S_OK) << r.description;
  ComPtr<IDispatch> result = ObjectOf(r);
  EXPECT_FALSE(Flag(result.get(), L"TimedOut")) << "the process left behind held the run";
  EXPECT_EQ(LongOf(Get(result.get(), L"ExitCode")), 0);
  unsigned long grandchild = 0;
  const std::wstring output = Text(result.get(), L"Output");
  ASSERT_EQ(swscanf(output.c_str(), L"grandchild %lu", &grandchild), 1) << output;
  EXPECT_FALSE(ChildRunning(grandchild));
}

// What a thread runs: one run of RunProgram.
struct ProgramRun {
  RunRequest request;
  RunOutcome outcome;
  DWORD code = ERROR_CALL_NOT_IMPLEMENTED;
};

DWORD WINAPI RunOnThread(void* parameter) {
  auto* run = static_cast<ProgramRun*>(parameter);
  run->code = RunProgram(run->request, &run->outcome);
  return 0;
}

TEST_F(RunTest, TheEndOfOutputIsSeenWhenTheProgramsProcessesCloseIt) {
  // Once the program has ended, the run waits a while for output held open
  // from outside the job. With that wait made ten minutes, a run that held
  // the program's pipe ends itself would not end; the program takes a small
  // part of a second on a quiet machine, and the test waits 60 s for it.
  const DWORD former = SetDrainTimeForTest(10 * 60 * 1000);
  auto run = std::make_unique<ProgramRun>();
  run->request.commandLine = ChildCommand(L"spew 10");
  run->request.maxOutput = 1 << 20;
  UniqueHandle thread(CreateThread(nullptr, 0, RunOnThread, run.get(), 0, nullptr));
  ASSERT_TRUE(thread.valid());
  const DWORD waited = WaitForSingleObject(thread.get(), HangBound(60000));
  SetDrainTimeForTest(former);
  if (waited != WAIT_OBJECT_0) {
    run.release();  // still in use by the thread, which ends with this program
    FAIL() << "the run did not see the end of its output";
  }
  EXPECT_EQ(run->code, 0u);
  EXPECT_EQ(run->outcome.exitCode, 0u);
  EXPECT_FALSE(run->outcome.timedOut);
  EXPECT_EQ(run->outcome.output, Spewed("out", 10));
  EXPECT_EQ(run->outcome.errorOutput, Spewed("err", 10));
}

TEST_F(RunTest, AFractionOfAMillisecondIsATimeOut) {
  // Rounded up to 1 ms, whatever the number's type; the program would sleep
  // for 20 s, long enough that a run without a limit is seen to wait for it.
  for (const Arg& timeOut : {Arg(0.4), Arg(1e-9), Arg(L"0.4")}) {
    const CallResult r =
        Run(L"sleep 20000", {Arg::Missing(), Arg::Missing(), Arg::Missing(), timeOut});
    ASSERT_EQ(r.hr, S_OK) << r.description;
    ComPtr<IDispatch> result = ObjectOf(r);
    EXPECT_TRUE(Flag(result.get(), L"TimedOut"));
    EXPECT_EQ(LongOf(Get(result.get(), L"ExitCode")), -1);
  }
}

TEST_F(RunTest, EveryHandleIsClosedWhenRunReturns) {
  // A first run loads what stays loaded (type information, libraries).
  ASSERT_EQ(Run(L"exit 0").hr, S_OK);
  const int before = OpenHandles();
  ASSERT_GT(before, 0);
  for (const wchar_t* args : {L"spew 1000", L"tree"}) {
    const CallResult r = Run(args, {Arg(L"input"), Arg::Missing(), Arg::Missing(), Arg(2000)});
    ASSERT_EQ(r.hr, S_OK) << r.description;
  }
  EXPECT_EQ(OpenHandles(), before);
}

TEST_F(RunTest, WithoutTimeOutItWaitsToTheEndAndTheExitCodeIsAResult) {
  for (const Arg& none : {Arg::Missing(), Arg(0), Arg(-1)}) {
    const CallResult r =
        Run(L"sleep 300 7", {Arg::Missing(), Arg::Missing(), Arg::Missing(), none});
    ASSERT_EQ(r.hr, S_OK) << r.description;
    ComPtr<IDispatch> result = ObjectOf(r);
    EXPECT_EQ(LongOf(Get(result.get(), L"ExitCode")), 7);
    EXPECT_FALSE(Flag(result.get(), L"TimedOut"));
  }
}

TEST_F(RunTest, OutputTextInTheGivenCodePage) {
  const std::wstring out = L"caf\u00e9 \u00fc\u00df\n", err = L"\u00e9rror\n";
  struct Case {
    const wchar_t* args;
    Arg codePage;
    std::string bytes;
  } cases[] = {
      {L"text 65001", Arg(65001), "caf\xC3\xA9 \xC3\xBC\xC3\x9F\n"},
      // Console programs write the OEM code page, the default.
      {L"text 1", Arg::Missing(), ""},
      {L"text 1", Arg(1), ""},
  };
  for (const Case& c : cases) {
    const CallResult r =
        Run(c.args, {Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), c.codePage});
    ASSERT_EQ(r.hr, S_OK) << r.description;
    ComPtr<IDispatch> result = ObjectOf(r);
    EXPECT_EQ(Text(result.get(), L"Output"), out) << c.args;
    EXPECT_EQ(Text(result.get(), L"ErrorOutput"), err) << c.args;
    if (!c.bytes.empty()) {
      EXPECT_EQ(Bytes(result.get(), L"OutputBytes"), c.bytes);
    }
    // The bytes read as text in the same code page.
    ComPtr<IDispatch> array = ObjectOf(Get(result.get(), L"OutputBytes"));
    EXPECT_EQ(Text(array.get(), L"String"), out) << c.args;
  }
}

TEST_F(RunTest, OutputPastTheLimitIsCutAndTheProgramStillEnds) {
  // Several times what a pipe holds, so that a run that stops reading at the
  // limit leaves the program blocked.
  const std::string out = Spewed("out", 20000), err = Spewed("err", 20000);
  struct Case {
    int limit;
    bool truncated;
  } cases[] = {{100, true}, {static_cast<int>(out.size()), false}, {0, true}};
  for (const Case& c : cases) {
    const CallResult r = Run(L"spew 20000", {Arg::Missing(), Arg::Missing(), Arg::Missing(),
                                             Arg(HangBound(60000)), Arg::Missing(), Arg(c.limit)});
    ASSERT_EQ(r.hr, S_OK) << r.description;
    ComPtr<IDispatch> result = ObjectOf(r);
    EXPECT_EQ(Flag(result.get(), L"Truncated"), c.truncated) << c.limit;
    EXPECT_EQ(Bytes(result.get(), L"OutputBytes"), out.substr(0, c.limit));
    EXPECT_EQ(Bytes(result.get(), L"ErrorBytes"), err.substr(0, c.limit));
    // The program was read to its end, not stopped by a full pipe.
    EXPECT_EQ(LongOf(Get(result.get(), L"ExitCode")), 0);
    EXPECT_FALSE(Flag(result.get(), L"TimedOut"));
  }
}

TEST_F(RunTest, EnvironmentAndFolderReachTheProgram) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder(temp);
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  const CallResult r = RunWith({Arg(L"cmd.exe /c cd"), Arg::Missing(), Arg(folder.c_str())});
  ASSERT_EQ(r.hr, S_OK) << r.description;
  EXPECT_EQ(Text(ObjectOf(r).get(), L"Output"), folder + L"\r\n");

  const CallResult env = Run(L"env", {Arg::Missing(), Arg::Missing(), Arg(L"A=1\r\nB=\u00e9")});
  ASSERT_EQ(env.hr, S_OK) << env.description;
  ComPtr<IDispatch> result = ObjectOf(env);
  // The block's entries come first; the system may add its own after them.
  EXPECT_EQ(Bytes(result.get(), L"OutputBytes").rfind("A=1\r\nB=\xC3\xA9\r\n", 0), 0u);
}

// Named arguments, as VBA writes them, land on their parameters.
TEST_F(RunTest, NamedArguments) {
  DISPID ids[3] = {};
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Run"), const_cast<LPOLESTR>(L"TimeOut"),
                      const_cast<LPOLESTR>(L"CommandLine")};
  ASSERT_EQ(kernel_->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
  Arg timeOut(500), command(ChildCommand(L"sleep 30000").c_str());
  VARIANT args[2] = {timeOut.v, command.v};  // in the order of the names after "Run"
  DISPPARAMS params{args, &ids[1], 2, 2};
  UniqueVariant result;
  ASSERT_EQ(kernel_->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr,
                            nullptr),
            S_OK);
  ASSERT_EQ(V_VT(result.get()), VT_DISPATCH);
  EXPECT_TRUE(Flag(V_DISPATCH(result.get()), L"TimedOut"));
}

TEST_F(RunTest, FailuresAreDescribedSystemErrors) {
  struct Case {
    std::vector<Arg> args;
    DWORD code;
  } cases[] = {
      {{Arg(L"corvane-no-such-program.exe")}, ERROR_FILE_NOT_FOUND},
      {{Arg(ChildCommand(L"exit 0").c_str()), Arg::Missing(), Arg(L"C:\\corvane\\no\\such")},
       ERROR_DIRECTORY},
      // Empty or blank, a command line names no program.
      {{Arg(L"")}, ERROR_INVALID_PARAMETER},
      {{Arg(L"   ")}, ERROR_INVALID_PARAMETER},
      {{Arg(L" \t ")}, ERROR_INVALID_PARAMETER},
      {{Arg(ChildCommand(L"exit 0").c_str()), Arg::Missing(), Arg::Missing(), Arg::Missing(),
        Arg(-2)},
       ERROR_INVALID_PARAMETER},
      {{Arg(ChildCommand(L"exit 0").c_str()), Arg::Missing(), Arg::Missing(), Arg::Missing(),
        Arg(-0.5)},
       ERROR_INVALID_PARAMETER},
      {{Arg(ChildCommand(L"exit 0").c_str()), Arg::Missing(), Arg::Missing(), Arg::Missing(),
        Arg(std::numeric_limits<double>::quiet_NaN())},
       ERROR_INVALID_PARAMETER},
      {{Arg(ChildCommand(L"exit 0").c_str()), Arg::Missing(), Arg::Missing(), Arg::Missing(),
        Arg::Missing(), Arg(12345)},
       ERROR_INVALID_PARAMETER},
      {{Arg(ChildCommand(L"exit 0").c_str()), Arg::Missing(), Arg::Missing(), Arg::Missing(),
        Arg::Missing(), Arg::Missing(), Arg(-1)},
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    const CallResult r = RunWith(c.args);
    ExpectDescribed(r, SystemErrorResult(c.code), SystemMessage(c.code), kKernel);
  }
}

// A file that is no program: the system's text for that failure has an
// insert (%1), and it is still the description, through the new member and
// the old one.
TEST_F(RunTest, AFileThatIsNoProgramIsDescribedWithTheSystemText) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path =
      std::wstring(temp) + L"corvane_noprogram_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  const char text[] = "no program, only text\r\n";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), text, sizeof text - 1, &written, nullptr));
  file.reset();
  const std::wstring quoted = L"\"" + path + L"\"";
  const std::wstring expected = SystemMessage(ERROR_BAD_EXE_FORMAT);
  EXPECT_NE(expected, L"Unknown error.");
  const CallResult results[] = {
      RunWith({Arg(quoted.c_str())}),
      Method(kernel_.get(), L"CreateProcess", {Arg::Missing(), Arg(quoted.c_str())}),
  };
  for (const CallResult& r : results) {
    ExpectDescribed(r, SystemErrorResult(ERROR_BAD_EXE_FORMAT), expected, kKernel);
  }
  DeleteFileW(path.c_str());
}

TEST_F(RunTest, TheNewInterfaceExtendsTheOldOneOnTheSameObject) {
  ComPtr<IKernel2> kernel2 = As<IKernel2>(kernel_.get(), IID_IKernel2);
  ComPtr<IKernel> kernel = As<IKernel>(kernel_.get(), IID_IKernel);
  ASSERT_TRUE(kernel2);
  ASSERT_TRUE(kernel);
  EXPECT_EQ(static_cast<IUnknown*>(kernel.get()), static_cast<IUnknown*>(kernel2.get()));
  EXPECT_EQ(static_cast<IUnknown*>(kernel_.get()), static_cast<IUnknown*>(kernel2.get()));
  ComPtr<ISupportErrorInfo> support = As<ISupportErrorInfo>(kernel_.get(), IID_ISupportErrorInfo);
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IKernel2), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IKernel), S_OK);
  // The old members keep their slots, through either interface.
  LONG ticks = 0;
  EXPECT_EQ(kernel->get_TickCount(&ticks), S_OK);
  EXPECT_EQ(kernel2->get_TickCount(&ticks), S_OK);

  // Early-bound: a null Run result pointer, and a call with every option.
  VARIANT missing;
  VariantInit(&missing);
  V_VT(&missing) = VT_ERROR;
  V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
  UniqueBstr command(SysAllocString(ChildCommand(L"exit 4").c_str()));
  EXPECT_EQ(
      kernel2->Run(command.get(), missing, missing, missing, missing, missing, missing, nullptr),
      E_POINTER);
  IRunResult* raw = nullptr;
  ASSERT_EQ(kernel2->Run(command.get(), missing, missing, missing, missing, missing, missing, &raw),
            S_OK);
  ComPtr<IRunResult> result = ComPtr<IRunResult>::Attach(raw);
  LONG code = 0;
  EXPECT_EQ(result->get_ExitCode(&code), S_OK);
  EXPECT_EQ(code, 4);
}

}  // namespace
}  // namespace corvane::test

#include "process/run_program.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <vector>

#include "frame/names.h"
#include "frame/raii.h"
#include "process/portable/capture.h"

namespace corvane {

namespace {

// Bytes moved per read or write, and the size of each pipe's buffer: a
// program that writes much is read in few large pieces (every read, wait
// and completion is a call into the system).
constexpr DWORD kChunk = 1024 * 1024;
// Once the program has ended (or been ended at the time-out), output that a
// process outside the job still holds open is waited for this long at most.
constexpr DWORD kDrainMilliseconds = 5000;
std::atomic<DWORD> drainMilliseconds{kDrainMilliseconds};  // changed by tests only

// One end of a pipe that this process serves with overlapped I/O.
struct Stream {
  UniqueHandle pipe;
  UniqueHandle event;
  OVERLAPPED overlapped{};
  bool busy = false;  // an operation is under way on overlapped
  std::vector<char> buffer;

  bool open() const { return pipe.valid(); }
};

// A named pipe made for this run: the server end (overlapped, not
// inherited) for this process, the client end (inheritable) for the program.
DWORD MakePipe(bool programWrites, Stream* server, UniqueHandle* client) {
  static volatile LONG counter = 0;
  wchar_t name[80];
  swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\pipe\\Corvane.Run.%lu.%lu.%ld",
           GetCurrentProcessId(), GetCurrentThreadId(), InterlockedIncrement(&counter));
  const DWORD access = (programWrites ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) |
                       FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  server->pipe.reset(CreateNamedPipeW(
      name, access, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
      kChunk, kChunk, 0, nullptr));
  if (!server->pipe.valid()) return GetLastError();
  server->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!server->event.valid()) return GetLastError();
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  // The rights of an anonymous pipe's end: its direction and attributes.
  const DWORD rights = (programWrites ? GENERIC_WRITE : GENERIC_READ) | FILE_WRITE_ATTRIBUTES;
  const NameText pipeName(name, std::wcslen(name));
  client->reset(CreateFileW(pipeName.get(), rights, 0, &inherited, OPEN_EXISTING, 0, nullptr));
  if (!client->valid()) return GetLastError();
  return 0;
}

// An attribute list that lets the program inherit exactly the given
// handles, so that its pipe ends reach no other child of this process.
class InheritOnly {
 public:
  InheritOnly(HANDLE* handles, DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      Drop();
    }
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  ~InheritOnly() { Drop(); }

  // Null where the system offers no such list: the program then inherits
  // every inheritable handle, as plain process creation does.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  void Drop() {
    if (list_) DeleteProcThreadAttributeList(list_);
    list_ = nullptr;
  }
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts the next read into the stream's buffer; a pipe that the program
// has closed is closed here too.
void StartRead(Stream& s) {
  s.overlapped = OVERLAPPED{};
  s.overlapped.hEvent = s.event.get();
  if (ReadFile(s.pipe.get(), s.buffer.data(), kChunk, nullptr, &s.overlapped) ||
      GetLastError() == ERROR_IO_PENDING) {
    s.busy = true;  // a read that completed at once has signalled the event too
  } else {
    s.pipe.reset();
  }
}

// Writes the next piece of input from offset, or closes the pipe when all
// of it is written, so the program reads the end of its input.
void StartWrite(Stream& s, const std::string& input, std::size_t offset) {
  if (offset >= input.size()) {
    s.pipe.reset();
    return;
  }
  const DWORD count = static_cast<DWORD>(std::min<std::size_t>(input.size() - offset, kChunk));
  s.overlapped = OVERLAPPED{};
  s.overlapped.hEvent = s.event.get();
  if (WriteFile(s.pipe.get(), input.data() + offset, count, nullptr, &s.overlapped) ||
      GetLastError() == ERROR_IO_PENDING) {
    s.busy = true;
  } else {
    s.pipe.reset();  // the program closed its input or ended
  }
}

// The bytes of the operation that signalled, or nothing when it failed.
bool Finish(Stream& s, DWORD* bytes) {
  s.busy = false;
  *bytes = 0;
  return GetOverlappedResult(s.pipe.get(), &s.overlapped, bytes, FALSE) != FALSE;
}

// Stops an operation still under way and waits until the system no longer
// uses its buffer, then closes the pipe.
void Abandon(Stream& s) {
  if (s.busy) {
    CancelIo(s.pipe.get());
    DWORD ignored = 0;
    GetOverlappedResult(s.pipe.get(), &s.overlapped, &ignored, TRUE);
    s.busy = false;
  }
  s.pipe.reset();
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 0.0;
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

enum StreamIndex { kIn, kOut, kErr };

// A program started by a run: its process inside the job, and this
// process's ends of its three pipes. Closing the job ends every process in
// it, so a run that fails half-way leaves nothing running.
struct StartedProgram {
  Stream streams[3];
  UniqueHandle job;
  UniqueHandle process;
  LARGE_INTEGER started{};  // counter reading at the start
  ULONGLONG start = 0;      // tick count at the start, for the time-out
};

// Makes the pipes and the job and starts the program in it, suspended until
// it is in the job so that nothing it starts escapes. The result is 0 or
// the system error code of the step that failed.
DWORD StartInJob(const RunRequest& request, StartedProgram* program) {
  UniqueHandle clients[3];
  for (int i : {kIn, kOut, kErr}) {
    if (const DWORD code = MakePipe(i != kIn, &program->streams[i], &clients[i])) return code;
  }

  // The job ends every process in it when its last handle closes.
  program->job.reset(CreateJobObjectW(nullptr, nullptr));
  if (!program->job) return GetLastError();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(program->job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return GetLastError();
  }

  HANDLE inherited[3] = {clients[kIn].get(), clients[kOut].get(), clients[kErr].get()};
  InheritOnly only(inherited, 3);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = only.get() ? sizeof startup : sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited[kIn];
  startup.StartupInfo.hStdOutput = inherited[kOut];
  startup.StartupInfo.hStdError = inherited[kErr];
  startup.lpAttributeList = only.get();
  DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
  if (only.get()) flags |= EXTENDED_STARTUPINFO_PRESENT;
  std::wstring command = request.commandLine;  // the system may write into it
  PROCESS_INFORMATION created{};
  QueryPerformanceCounter(&program->started);
  program->start = GetTickCount64();
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, flags,
                        const_cast<wchar_t*>(request.environment), request.directory,
                        &startup.StartupInfo, &created)) {
    return GetLastError();
  }
  program->process.reset(created.hProcess);
  const UniqueHandle thread(created.hThread);
  if (!AssignProcessToJobObject(program->job.get(), program->process.get())) {
    const DWORD code = GetLastError();
    TerminateProcess(program->process.get(), kEndedByRunExitCode);
    return code;
  }
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) return GetLastError();
  // Leaving, this process closes its copies of the program's ends: the
  // program's end of output then reaches this process as the end of each
  // pipe.
  return 0;
}

// Serves the streams until the program has ended and its output is read:
// the input written, both outputs kept up to their limits. At the time-out,
// and once the program itself has ended, the job's processes are ended;
// output that a process outside the job still holds open is waited for
// kDrainMilliseconds at most. True when the time-out ended the program.
bool PumpStreams(const RunRequest& request, StartedProgram& program, CappedOutput* output,
                 CappedOutput* errorOutput) {
  Stream* streams = program.streams;
  CappedOutput* sinks[3] = {nullptr, output, errorOutput};
  std::size_t inputOffset = 0;
  for (int i : {kOut, kErr}) {
    streams[i].buffer.resize(kChunk);
    StartRead(streams[i]);
  }
  StartWrite(streams[kIn], request.input, 0);

  bool timedOut = false;
  bool exited = false;  // the program has ended
  bool ended = false;   // the job's processes have been ended
  ULONGLONG drainUntil = 0;
  auto endJob = [&] {
    TerminateJobObject(program.job.get(), kEndedByRunExitCode);
    ended = true;
    drainUntil = GetTickCount64() + drainMilliseconds.load();
  };
  for (;;) {
    HANDLE waits[4];
    int owners[4];
    DWORD count = 0;
    for (int i : {kIn, kOut, kErr}) {
      if (streams[i].open() && streams[i].busy) {
        owners[count] = i;
        waits[count++] = streams[i].event.get();
      }
    }
    if (!exited) {
      owners[count] = -1;
      waits[count++] = program.process.get();
    }
    if (count == 0) break;
    const ULONGLONG now = GetTickCount64();
    DWORD wait = INFINITE;
    if (ended) {
      wait = now < drainUntil ? static_cast<DWORD>(drainUntil - now) : 0;
    } else if (request.timeOut != INFINITE) {
      const ULONGLONG deadline = program.start + request.timeOut;
      wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    }
    const DWORD signalled = WaitForMultipleObjects(count, waits, FALSE, wait);
    if (signalled == WAIT_TIMEOUT) {
      if (ended) break;  // output held open from outside the job: given up
      timedOut = true;
      endJob();
      continue;
    }
    if (signalled >= WAIT_OBJECT_0 + count) {
      endJob();  // the wait itself failed: end the run
      break;
    }
    const int owner = owners[signalled - WAIT_OBJECT_0];
    if (owner < 0) {
      // The program ended: so do the processes it left behind. What they
      // wrote stays in the pipes and is still read.
      exited = true;
      if (!ended) endJob();
      continue;
    }
    Stream& s = streams[owner];
    DWORD bytes = 0;
    if (!Finish(s, &bytes)) {
      s.pipe.reset();  // the end of the stream (or of the program's input)
    } else if (owner == kIn) {
      inputOffset += bytes;
      StartWrite(s, request.input, inputOffset);
    } else {
      sinks[owner]->Append(s.buffer.data(), bytes);
      StartRead(s);
    }
  }
  for (int i : {kIn, kOut, kErr}) Abandon(streams[i]);
  return timedOut;
}

// The outcome of a program whose streams are served: its exit code, what
// was kept of its output and the time it took.
void CollectResult(StartedProgram& program, CappedOutput& output, CappedOutput& errorOutput,
                   RunOutcome* outcome) {
  // Ended by the job, the program is gone at once; the wait only confirms it.
  ::WaitForSingleObject(program.process.get(), kDrainMilliseconds);
  LARGE_INTEGER finished;
  QueryPerformanceCounter(&finished);
  if (!GetExitCodeProcess(program.process.get(), &outcome->exitCode)) {
    outcome->exitCode = kEndedByRunExitCode;
  }
  outcome->truncated = output.truncated() || errorOutput.truncated();
  outcome->output = output.TakeBytes();
  outcome->errorOutput = errorOutput.TakeBytes();
  outcome->elapsed = Milliseconds(program.started, finished);
}

}  // namespace

DWORD SetDrainTimeForTest(DWORD milliseconds) { return drainMilliseconds.exchange(milliseconds); }

DWORD RunProgram(const RunRequest& request, RunOutcome* outcome) {
  *outcome = RunOutcome{};
  // Nothing to start; some systems fault on an empty command line.
  if (request.commandLine.empty()) return ERROR_INVALID_PARAMETER;
  StartedProgram program;
  if (const DWORD code = StartInJob(request, &program)) return code;
  CappedOutput output(request.maxOutput), errorOutput(request.maxOutput);
  outcome->timedOut = PumpStreams(request, program, &output, &errorOutput);
  CollectResult(program, output, errorOutput, outcome);
  return 0;
}

}  // namespace corvane

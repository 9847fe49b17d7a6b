// Running a program to its end with all three of its standard streams
// served at once: the input written from memory, both outputs read into
// memory up to a limit each. The program and every process it starts run in
// a job that ends them all at the time-out, when the program itself ends,
// and at the latest when the run returns; no handle outlives the run.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace corvane {

struct RunRequest {
  std::wstring commandLine;
  std::string input;                     // bytes for the program's standard input
  const wchar_t* directory = nullptr;    // none: the host's current directory
  const wchar_t* environment = nullptr;  // a Unicode block; none: a copy of the host's
  DWORD timeOut = INFINITE;              // milliseconds
  std::size_t maxOutput = 0;             // bytes kept of each output stream
};

struct RunOutcome {
  DWORD exitCode = 0;
  bool timedOut = false;
  bool truncated = false;
  std::string output;
  std::string errorOutput;
  double elapsed = 0.0;  // milliseconds
};

// The exit code of every process that the run ends itself: the program at
// the time-out, and the processes it leaves behind when it ends. Also the
// outcome's exit code when the program's own cannot be read.
constexpr DWORD kEndedByRunExitCode = static_cast<DWORD>(-1);

// Runs the program. The result is 0, or the system error code of the step
// that failed before the program could run (pipes, job, process creation);
// the program's own exit code, whatever it is, is part of the outcome.
DWORD RunProgram(const RunRequest& request, RunOutcome* outcome);

// Test seam: how long output held open from outside the run is waited for
// once the program has ended (5 seconds in the product). Tests lengthen it,
// so that a run that waits for it instead of the end of its pipes cannot
// pass unseen. Returns the former time. Not reachable from the library's
// interfaces.
DWORD SetDrainTimeForTest(DWORD milliseconds);

}  // namespace corvane

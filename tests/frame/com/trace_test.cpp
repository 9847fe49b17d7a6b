// The opt-in trace: a script host started with CORVANE_TRACE set writes one
// line per call (member, how it was called, argument types, result, time).
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/com_support.h"

namespace corvane::test {
namespace {

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId());
}

// This bitness's script host, next to the test program.
std::wstring Host() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  path.erase(path.find_last_of(L'\\') + 1);
  return path + L"corvhost.exe";
}

// Runs script in the host with CORVANE_TRACE set to trace (none when empty);
// the host's exit code.
DWORD RunTraced(const std::string& script, const std::wstring& trace) {
  const std::wstring path = TempPath(L"corvane-trace-") + L".vbs";
  {
    std::ofstream out(path.c_str());
    out << script;
  }
  SetEnvironmentVariableW(L"CORVANE_TRACE", trace.empty() ? nullptr : trace.c_str());
  std::wstring command =
      L"\"" + Host() + L"\" --timeout " + std::to_wstring(HangBound(60)) + L" \"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &created);
  SetEnvironmentVariableW(L"CORVANE_TRACE", nullptr);
  DWORD code = 0x7EEEEEEE;
  if (started) {
    const UniqueHandle process(created.hProcess);
    const UniqueHandle thread(created.hThread);
    WaitForSingleObject(process.get(), HangBound(90000));
    GetExitCodeProcess(process.get(), &code);
  }
  DeleteFileW(path.c_str());
  return code;
}

std::vector<std::string> Lines(const std::wstring& path) {
  std::ifstream in(path.c_str());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const char kScript[] =
    "Set ba = CreateObject(\"Corvane.ByteArray\")\n"
    "ba.String = \"abc\"\n"
    "n = ba.Length\n"
    "On Error Resume Next\n"
    "x = ba.ByteArray(0)\n";

TEST(Trace, EachCallIsOneLineWithMemberArgumentTypesAndResult) {
  const std::wstring trace = TempPath(L"corvane-trace-") + L".txt";
  DeleteFileW(trace.c_str());
  ASSERT_EQ(RunTraced(kScript, trace), 0u);
  const std::vector<std::string> lines = Lines(trace);
  DeleteFileW(trace.c_str());
  ASSERT_EQ(lines.size(), 3u);
  // "2026-12-15 02:40:01.123 [thread 0x2c] IByteArray3.String put (BSTR) -> 0x00000000 0.012 ms"
  // The member with how it was called, and the argument types with the result.
  const std::pair<std::string, std::string> expected[] = {
      {".String put ", " (BSTR) -> 0x00000000 "},
      {".Length ", " () -> 0x00000000 "},
      {".ByteArray ", " (I2) -> 0x80020009 (0x80040001) "},
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::string& line = lines[i];
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line.substr(23, 9), " [thread ");
    EXPECT_NE(line.find("IByteArray"), std::string::npos);
    EXPECT_NE(line.find(expected[i].first), std::string::npos);
    EXPECT_NE(line.find(expected[i].second), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 3), " ms");
  }
}

}  // namespace
}  // namespace corvane::test

// Kernel.Run's output as bytes, against a plain CreatePipe + ReadFile loop
// over the same program's output. Both sides start this program with
// --emit, which writes 16 MB of text (Run's default limit of kept output).
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Corvane.h"
#include "bench.h"
#include "client.h"
#include "frame/raii.h"

using corvane::ComPtr;
using corvane::UniqueBstr;

namespace bench {

int Emit(int megabytes) {
  std::string chunk(64 * 1024, '\0');
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = "0123456789 abcdefghij\r\n"[i % 23];
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (int i = 0; i < megabytes * 16; ++i) {
    DWORD written = 0;
    if (!WriteFile(out, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr))
      return 1;
  }
  return 0;
}

}  // namespace bench

namespace {

constexpr int kMegabytes = 16;

std::wstring EmitCommand() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return L"\"" + std::wstring(path, n < MAX_PATH ? n : 0) + L"\" --emit " +
         std::to_wstring(kMegabytes);
}

// What a direct caller writes: a pipe for the child's standard output, the
// child started, ReadFile until the pipe ends into a growing buffer, the
// child waited for.
std::vector<char> ReadOutput(std::wstring line) {
  std::vector<char> output;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherited, 64 * 1024)) return output;
  const corvane::UniqueHandle reading(read);
  corvane::UniqueHandle writing(write);
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = write;
  start.hStdError = write;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &start, &process))
    return output;
  const corvane::UniqueHandle thread(process.hThread), child(process.hProcess);
  writing.reset();  // the child holds the only write end now: ReadFile ends with it
  char buffer[64 * 1024];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got)
    output.insert(output.end(), buffer, buffer + got);
  WaitForSingleObject(child.get(), INFINITE);
  return output;
}

void RunOutput() {
  bench::Row row{"Kernel.Run + OutputBytes, a program writing 16 MB to its standard output",
                 "CreatePipe + CreateProcess + a ReadFile loop into a growing buffer, written in "
                 "the caller",
                 0.9};
  ComPtr<IKernel2> kernel = bench::Create<IKernel2>(CLSID_Kernel, IID_IKernel2);
  const UniqueBstr command(SysAllocString(EmitCommand().c_str()));
  VARIANT none;
  VariantInit(&none);
  V_VT(&none) = VT_ERROR;
  V_ERROR(&none) = DISP_E_PARAMNOTFOUND;
  const size_t expected = static_cast<size_t>(kMegabytes) << 20;
  size_t productSize = 0, baseSize = 0;
  bench::Compare(
      row,
      [&] {
        ComPtr<IRunResult> result;
        kernel->Run(command.get(), none, none, none, none, none, none, result.put());
        ComPtr<IByteArray> bytes;
        if (result) result->get_OutputBytes(bytes.put());
        LONG length = 0;
        if (bytes) bytes->get_Length(&length);
        productSize = static_cast<size_t>(length);
      },
      [&] { baseSize = ReadOutput(EmitCommand()).size(); });
  row.Check(productSize == expected, "OutputBytes does not hold the whole output");
  row.Check(baseSize == expected, "the ReadFile loop did not read the whole output");
  row.note = "the child's own processor time is on neither side";
  bench::AddRow(row);
}

const bool registered = bench::Register("run", RunOutput);

}  // namespace

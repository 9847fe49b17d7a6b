/*
 * Helpers for the process tests. ChildCommand builds the quoted path of childproc.exe in the
 * running test program's folder, and StartChild starts that child through the Kernel's
 * CreateProcess. EndLeftoverChildren ends any such child still running, and KernelFixture's
 * teardown expects it to find none. DoubleOf and ExpectBare turn call results into values a test
 * can compare.
 */
#include "process/com/process_support.h"

#include <tlhelp32.h>

namespace corvane::test {

std::wstring ChildCommand(const std::wstring& args) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  // find_last_of finds the last separator of either kind, and the erase keeps it, so the file name
  // is appended straight after the folder.
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return L"\"" + folder + L"childproc.exe\" " + args;
}

double DoubleOf(const CallResult& r) {
  VARIANT v;
  VariantInit(&v);
  // A result that cannot become a double yields -1e300, a marker far outside any value the tests
  // compare.
  if (FAILED(VariantChangeType(&v, const_cast<VARIANT*>(r.value.get()), 0, VT_R8))) return -1e300;
  return V_R8(&v);
}

ComPtr<IDispatch> StartChild(IDispatch* kernel, const std::wstring& args, LONG flags) {
  const CallResult r = Method(
      kernel, L"CreateProcess",
      {Arg::Missing(), Arg(ChildCommand(args).c_str()), Arg(false), Arg(static_cast<int>(flags))});
  EXPECT_EQ(r.hr, S_OK) << r.description;
  return ObjectOf(r);
}

int EndLeftoverChildren() {
  int running = 0;
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    // Only direct children of this process that run childproc.exe are ended; processes those
    // children started have another parent and are not counted.
    if (entry.th32ParentProcessID != GetCurrentProcessId()) continue;
    if (_wcsicmp(entry.szExeFile, L"childproc.exe") != 0) continue;
    const UniqueHandle process(OpenProcess(
        PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!process) continue;
    DWORD code = 0;
    if (GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE) {
      ++running;
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), HangBound(5000));
    }
  }
  return running;
}

void ExpectBare(HRESULT hr, HRESULT expected) {
  EXPECT_EQ(hr, expected);
  const ErrorInfoText info = TakeErrorInfo();
  EXPECT_FALSE(info.present) << "unexpected description: "
                             << std::string(info.description.begin(), info.description.end());
}

}  // namespace corvane::test

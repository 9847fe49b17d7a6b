// What the release tests need done on the Windows side that the system's
// own commands cannot do:
//   testaid hold FILE SECONDS   opens FILE for reading, sharing only reading
//                               (as Windows holds a loaded DLL: no writing,
//                               no deletion), prints "held", and keeps it
//                               open for SECONDS or until it is ended
//   testaid regtlb FILE         registers the type library FILE from where
//                               it is (as regsvr32 of an old release did)
// Exit code 0 when done, 1 on failure (with the reason on standard error),
// 2 for a wrong command line.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>

#include "frame/raii.h"

namespace {

int Hold(const wchar_t* file, const wchar_t* seconds) {
  const corvane::UniqueHandle h(CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    std::fwprintf(stderr, L"testaid: cannot open %ls (error %lu)\n", file, GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstoul(seconds, nullptr, 10)) * 1000u);
  return 0;
}

int RegisterTypeLibrary(const wchar_t* file) {
  corvane::ComPtr<ITypeLib> lib;
  const HRESULT hr = LoadTypeLibEx(file, REGKIND_REGISTER, lib.put());
  if (FAILED(hr)) {
    std::fwprintf(stderr, L"testaid: cannot register %ls (0x%08lX)\n", file,
                  static_cast<unsigned long>(hr));
    return 1;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"hold") == 0) return Hold(argv[2], argv[3]);
  if (argc == 3 && std::wcscmp(argv[1], L"regtlb") == 0) return RegisterTypeLibrary(argv[2]);
  std::fwprintf(stderr, L"usage: testaid hold FILE SECONDS | testaid regtlb FILE\n");
  return 2;
}

// A small child process for tests of process creation:
//   childproc exit N          exits with code N
//   childproc sleep MS [N]    sleeps MS milliseconds, then exits with code N
//   childproc env FILE        writes its environment to FILE as UTF-8, one
//                             entry per line, and exits with code 0
//   childproc env             prints its environment the same way
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text, size_t length) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
  }
  return out;
}

int WriteEnvironment(const wchar_t* file) {
  std::string text;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; p && *p; p += wcslen(p) + 1) {
    text += Utf8(p, wcslen(p));
    text += '\n';
  }
  FreeEnvironmentStringsW(block);
  FILE* out = file ? _wfopen(file, L"wb") : stdout;
  if (!out) return 2;
  fwrite(text.data(), 1, text.size(), out);
  if (file) fclose(out);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && !wcscmp(argv[1], L"exit")) return _wtoi(argv[2]);
  if (argc >= 3 && !wcscmp(argv[1], L"sleep")) {
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    return argc >= 4 ? _wtoi(argv[3]) : 0;
  }
  if (argc >= 2 && !wcscmp(argv[1], L"env")) return WriteEnvironment(argc >= 3 ? argv[2] : nullptr);
  fputs("usage: childproc exit N | sleep MS [N] | env [FILE]\n", stderr);
  return 1;
}

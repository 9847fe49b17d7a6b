// A small child process for tests of process creation:
//   childproc exit N          exits with code N
//   childproc sleep MS [N]    sleeps MS milliseconds, then exits with code N
//   childproc env FILE        writes its environment to FILE as UTF-8, one
//                             entry per line, and exits with code 0
//   childproc env             prints its environment the same way
//   childproc spew LINES      writes LINES numbered lines to standard output
//                             and as many to standard error, alternating in
//                             small pieces: "out 0000000\n", "err 0000000\n"
//   childproc echo            copies standard input to standard output
//                             until its end, byte for byte
//   childproc tree            starts "childproc sleep 600000" (which holds
//                             its parent's output open), prints
//                             "grandchild PID\n" and hangs
//   childproc leave           starts "childproc sleep 600000" (which holds
//                             its parent's output open), prints
//                             "grandchild PID\n" and exits with code 0
//   childproc text CODEPAGE   writes "caf\u00e9 \u00fc\u00df\n" in that
//                             code page to standard output and
//                             "\u00e9rror\n" to standard error
//   childproc args FILE ...   writes the arguments after FILE to FILE as
//                             UTF-8, each ended by a NUL byte
//   childproc names FILE      writes what a Corvane.Kernel of this process
//                             reads as TempPath, CurrentDirectory,
//                             CommandLine, EnvironmentVariables("CORVANE_NAME")
//                             and EnvironmentStrings to FILE as UTF-8, each
//                             ended by a NUL byte
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "frame/raii.h"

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

void FreeEnvironmentBlock(wchar_t* block) { FreeEnvironmentStringsW(block); }
using EnvironmentBlock = corvane::UniqueResource<wchar_t*, FreeEnvironmentBlock>;

int WriteEnvironment(const wchar_t* file) {
  std::string text;
  const EnvironmentBlock block(GetEnvironmentStringsW());
  for (const wchar_t* p = block.get(); p && *p; p += wcslen(p) + 1) {
    text += Utf8(p, wcslen(p));
    text += '\n';
  }
  FILE* out = file ? _wfopen(file, L"wb") : stdout;
  if (!out) return 2;
  fwrite(text.data(), 1, text.size(), out);
  if (file) fclose(out);
  return 0;
}

// Writes all of text to a standard handle; false once the reader is gone.
bool WriteAll(DWORD which, const char* data, size_t size) {
  HANDLE out = GetStdHandle(which);
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(out, data, static_cast<DWORD>(size), &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

int Spew(int lines) {
  // Pieces of a few lines at a time on each stream in turn, so that a reader
  // that serves one stream only blocks the writer within a pipe's buffer.
  constexpr int kPiece = 50;
  char line[32];
  for (int first = 0; first < lines; first += kPiece) {
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      std::string piece;
      for (int i = first; i < lines && i < first + kPiece; ++i) {
        snprintf(line, sizeof line, "%s %07d\n", which == STD_OUTPUT_HANDLE ? "out" : "err", i);
        piece += line;
      }
      if (!WriteAll(which, piece.data(), piece.size())) return 3;
    }
  }
  return 0;
}

int Echo() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(in, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    if (!WriteAll(STD_OUTPUT_HANDLE, buffer, count)) return 3;
  }
  return 0;
}

// Starts "childproc sleep 600000", which inherits this process's standard
// handles, and prints its process id; false when it could not start.
bool StartGrandchild() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" sleep 600000";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &created)) {
    return false;
  }
  char line[64];
  const int n = snprintf(line, sizeof line, "grandchild %lu\n", created.dwProcessId);
  {
    // Closed at once: this process keeps no handle of the grandchild.
    const corvane::UniqueHandle thread(created.hThread), process(created.hProcess);
  }
  WriteAll(STD_OUTPUT_HANDLE, line, static_cast<size_t>(n));
  return true;
}

int Tree() {
  if (!StartGrandchild()) return 4;
  Sleep(INFINITE);
  return 0;
}

std::string Encode(UINT codePage, const wchar_t* text) {
  const int n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(codePage, 0, text, -1, &out[0], n, nullptr, nullptr);
  if (!out.empty()) out.pop_back();  // the terminator
  return out;
}

int Text(UINT codePage) {
  const std::string out = Encode(codePage, L"caf\u00e9 \u00fc\u00df\n");
  const std::string err = Encode(codePage, L"\u00e9rror\n");
  return WriteAll(STD_OUTPUT_HANDLE, out.data(), out.size()) &&
                 WriteAll(STD_ERROR_HANDLE, err.data(), err.size())
             ? 0
             : 3;
}

// Each text as UTF-8 and a NUL byte, into file.
int WriteTexts(const wchar_t* file, const std::wstring* texts, size_t count) {
  FILE* out = _wfopen(file, L"wb");
  if (!out) return 2;
  for (size_t i = 0; i < count; ++i) {
    const std::string text = Utf8(texts[i].data(), texts[i].size());
    fwrite(text.data(), 1, text.size() + 1, out);  // with its NUL
  }
  fclose(out);
  return 0;
}

int Args(const wchar_t* file, int count, wchar_t** args) {
  std::wstring texts[64];
  if (count > 64) return 2;
  for (int i = 0; i < count; ++i) texts[i] = args[i];
  return WriteTexts(file, texts, static_cast<size_t>(count));
}

// A property of object as text ("<error 0x...>" when the read fails).
std::wstring Read(IDispatch* object, const wchar_t* name, const wchar_t* argument = nullptr) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return L"<name>";
  corvane::UniqueVariant arg;
  if (argument) {
    V_VT(arg.get()) = VT_BSTR;
    V_BSTR(arg.get()) = SysAllocString(argument);
  }
  DISPPARAMS params{argument ? arg.get() : nullptr, nullptr, argument ? 1u : 0u, 0};
  corvane::UniqueVariant result;
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                    &params, result.get(), nullptr, nullptr);
  std::wstring text;
  if (FAILED(hr) || V_VT(result.get()) != VT_BSTR) {
    wchar_t code[32];
    swprintf(code, 32, L"<error 0x%08lx>", static_cast<unsigned long>(hr));
    text = code;
  } else if (V_BSTR(result.get())) {
    text.assign(V_BSTR(result.get()), SysStringLen(V_BSTR(result.get())));
  }
  return text;
}

int Names(const wchar_t* file) {
  if (FAILED(CoInitialize(nullptr))) return 4;
  CLSID clsid;
  corvane::ComPtr<IDispatch> kernel;
  if (FAILED(CLSIDFromProgID(L"Corvane.Kernel", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              kernel.put_void()))) {
    CoUninitialize();
    return 5;
  }
  const std::wstring texts[] = {Read(kernel.get(), L"TempPath"),
                                Read(kernel.get(), L"CurrentDirectory"),
                                Read(kernel.get(), L"CommandLine"),
                                Read(kernel.get(), L"EnvironmentVariables", L"CORVANE_NAME"),
                                Read(kernel.get(), L"EnvironmentStrings")};
  kernel.reset();  // before COM is left
  CoUninitialize();
  return WriteTexts(file, texts, sizeof texts / sizeof texts[0]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && !wcscmp(argv[1], L"exit")) return _wtoi(argv[2]);
  if (argc >= 3 && !wcscmp(argv[1], L"sleep")) {
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    return argc >= 4 ? _wtoi(argv[3]) : 0;
  }
  if (argc >= 2 && !wcscmp(argv[1], L"env")) return WriteEnvironment(argc >= 3 ? argv[2] : nullptr);
  if (argc >= 3 && !wcscmp(argv[1], L"spew")) return Spew(_wtoi(argv[2]));
  if (argc >= 2 && !wcscmp(argv[1], L"echo")) return Echo();
  if (argc >= 2 && !wcscmp(argv[1], L"tree")) return Tree();
  if (argc >= 2 && !wcscmp(argv[1], L"leave")) return StartGrandchild() ? 0 : 4;
  if (argc >= 3 && !wcscmp(argv[1], L"text")) return Text(static_cast<UINT>(_wtoi(argv[2])));
  if (argc >= 3 && !wcscmp(argv[1], L"args")) return Args(argv[2], argc - 3, argv + 3);
  if (argc >= 3 && !wcscmp(argv[1], L"names")) return Names(argv[2]);
  fputs(
      "usage: childproc exit N | sleep MS [N] | env [FILE] | spew LINES | echo | tree | leave | "
      "text CODEPAGE | args FILE ... | names FILE\n",
      stderr);
  return 1;
}

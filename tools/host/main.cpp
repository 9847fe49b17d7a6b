// corvhost: runs a VBScript (.vbs) or JScript (.js) file with the system's
// script engine, offering the WScript object. An uncaught error is printed
// to standard error as
//   file(line,col): error 0xHHHHHHHH: description [source]
// and ends the run with exit code 1; WScript.Quit(n) ends it with n.
//
//   corvhost [--timeout SECONDS] [--kit FILE] script.vbs|script.js [arguments...]
//
// --timeout ends a script that runs longer (exit code 3). --kit runs FILE
// (the assertion kit) before the script, offers the TestKit object and,
// after the script, calls the kit's KitDone if it defines one.
#include <activscp.h>

#include <cwchar>
#include <cwctype>

#include "host.h"

namespace corvhost {
namespace {

constexpr int kScriptFailed = 1;
constexpr int kUsage = 2;
constexpr int kTimedOut = 3;

void Error(const std::wstring& text) { Write(STD_ERROR_HANDLE, text + NewLine(STD_ERROR_HANDLE)); }

std::wstring SystemText(HRESULT hr) {
  corvane::UniqueLocal<wchar_t> text;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
  return text ? text.get() : L"";
}

std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && iswspace(text.back())) text.pop_back();
  return text;
}

// "file(line,col): error 0xHHHHHHHH: description [source]"; the position
// is left out when unknown (line 0).
void ReportError(const std::wstring& file, ULONG line, LONG column, HRESULT code,
                 std::wstring description, const std::wstring& source) {
  wchar_t hex[16];
  swprintf(hex, 16, L"0x%08X", static_cast<unsigned>(code));
  description = Trimmed(description.empty() ? SystemText(code) : description);
  std::wstring text = file;
  if (line) text += L"(" + std::to_wstring(line) + L"," + std::to_wstring(column) + L")";
  text += L": error " + std::wstring(hex) + L": " + description;
  if (!source.empty()) text += L" [" + Trimmed(source) + L"]";
  Error(text);
}

struct Source {
  std::wstring file;  // as given on the command line
  std::wstring code;
};

// The engine's view of the host: named items and error reports.
class Site final : public Counted<IActiveScriptSite> {
 public:
  explicit Site(const std::vector<Source>& sources) : sources_(sources) {}

  void AddItem(const wchar_t* name, ComPtr<IDispatch> object) {
    names_.push_back(name);
    objects_.push_back(object);
  }
  bool Reported() const { return reported_; }

  STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override {
    if (mask & SCRIPTINFO_ITYPEINFO) {
      if (!info) return E_POINTER;
      *info = nullptr;
    }
    if (mask & SCRIPTINFO_IUNKNOWN) {
      if (!item) return E_POINTER;
      *item = nullptr;
      for (size_t i = 0; i < names_.size(); ++i) {
        if (_wcsicmp(name, names_[i]) == 0) {
          *item = objects_[i].get();
          (*item)->AddRef();
          return S_OK;
        }
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
  STDMETHODIMP OnEnterScript() override { return S_OK; }
  STDMETHODIMP OnLeaveScript() override { return S_OK; }

  STDMETHODIMP OnScriptError(IActiveScriptError* error) override {
    UniqueExcepInfo info;
    DWORD cookie = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetExceptionInfo(info.get());
    info.complete();
    const bool placed = SUCCEEDED(error->GetSourcePosition(&cookie, &line, &column));
    // Engines count lines and columns from 0; people count from 1.
    ReportError(cookie < sources_.size() ? sources_[cookie].file : L"?", placed ? line + 1 : 0,
                column + 1, CodeOf(*info.get()), info.description(), info.source());
    reported_ = true;
    return S_OK;
  }

 private:
  const std::vector<Source>& sources_;
  std::vector<const wchar_t*> names_;
  std::vector<ComPtr<IDispatch>> objects_;
  bool reported_ = false;
};

// Reads a script file: UTF-16 or UTF-8 with a byte-order mark, otherwise
// UTF-8 when the bytes are valid UTF-8 and the ANSI code page when not.
bool ReadScript(const std::wstring& path, std::wstring* code) {
  corvane::UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size = {};
  if (!file.valid() || !GetFileSizeEx(file.get(), &size)) return false;
  if (size.QuadPart > 0x10000000) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
       read != bytes.size())) {
    return false;
  }
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
    code->assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    return true;
  }
  size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const char* text = bytes.data() + skip;
  const int length = static_cast<int>(bytes.size() - skip);
  UINT page = CP_UTF8;
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
  if (n == 0 && length > 0) {
    page = CP_ACP;
    n = MultiByteToWideChar(page, 0, text, length, nullptr, 0);
  }
  code->assign(n, L'\0');
  if (n) MultiByteToWideChar(page, 0, text, length, code->data(), n);
  return true;
}

std::wstring g_scriptFile;
DWORD g_timeoutSeconds = 0;

// WScript.Quit: ends the process at once, whatever error handling the
// script has switched on. (The engines under Wine cannot interrupt a
// running script, so objects that the script holds are not released.)
void Quit(int code) { ExitProcess(static_cast<UINT>(code)); }

DWORD WINAPI Watchdog(void*) {
  Sleep(g_timeoutSeconds * 1000);
  Error(g_scriptFile + L": error: the script did not finish within " +
        std::to_wstring(g_timeoutSeconds) + L" seconds");
  TerminateProcess(GetCurrentProcess(), kTimedOut);
  return 0;
}

// Calls the script's function name if it defines one.
HRESULT CallIfDefined(IActiveScript* engine, const wchar_t* name) {
  ComPtr<IDispatch> global;
  HRESULT hr = engine->GetScriptDispatch(nullptr, global.put());
  if (FAILED(hr)) return hr;
  DISPID id;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(global->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return S_OK;
  DISPPARAMS none = {};
  UniqueExcepInfo info;
  UniqueVariant result;
  hr = global->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, result.get(),
                      info.get(), nullptr);
  if (hr == DISP_E_EXCEPTION) {
    info.complete();
    ReportError(name, 0, 0, CodeOf(*info.get()), info.description(), info.source());
  }
  return hr;
}

int Run(const wchar_t* language, const std::vector<Source>& sources, bool kit,
        const ScriptInfo& info) {
  CLSID clsid;
  ComPtr<IActiveScript> engine;
  ComPtr<IActiveScriptParse> parser;
  HRESULT hr = CLSIDFromProgID(language, &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                          engine.put_void());
  }
  if (SUCCEEDED(hr)) hr = engine->QueryInterface(__uuidof(IActiveScriptParse), parser.put_void());
  if (FAILED(hr)) {
    ReportError(L"corvhost", 0, 0, hr, L"The " + std::wstring(language) + L" engine is missing.",
                L"");
    return kUsage;
  }
  ComPtr<Site> site = ComPtr<Site>::Attach(new Site(sources));
  site->AddItem(L"WScript", CreateWScript(info));
  if (kit) site->AddItem(L"TestKit", CreateTestKit());
  hr = parser->InitNew();
  if (SUCCEEDED(hr)) hr = engine->SetScriptSite(site.get());
  if (SUCCEEDED(hr)) hr = engine->AddNamedItem(L"WScript", SCRIPTITEM_ISVISIBLE);
  if (SUCCEEDED(hr) && kit) hr = engine->AddNamedItem(L"TestKit", SCRIPTITEM_ISVISIBLE);
  // Each file is parsed with its index as the source cookie, so errors name it.
  for (DWORD i = 0; i < sources.size() && SUCCEEDED(hr); ++i) {
    UniqueExcepInfo e;
    hr = parser->ParseScriptText(sources[i].code.c_str(), nullptr, nullptr, nullptr, i, 0,
                                 SCRIPTTEXT_ISVISIBLE, nullptr, e.get());
    if (FAILED(hr) && !site->Reported()) {
      ReportError(sources[i].file, 0, 0, e->scode ? e->scode : hr, e.description(), e.source());
    }
  }
  if (SUCCEEDED(hr)) hr = engine->SetScriptState(SCRIPTSTATE_CONNECTED);
  if (SUCCEEDED(hr) && !site->Reported() && kit) hr = CallIfDefined(engine.get(), L"KitDone");
  const bool failed = FAILED(hr) || site->Reported();
  if (FAILED(hr) && !site->Reported()) ReportError(sources.back().file, 0, 0, hr, L"", L"");
  engine->Close();
  return failed ? kScriptFailed : 0;
}

int Usage() {
  Error(L"usage: corvhost [--timeout SECONDS] [--kit FILE] script.vbs|script.js [arguments...]");
  return kUsage;
}

bool EndsWith(const std::wstring& text, const wchar_t* end) {
  const size_t n = wcslen(end);
  return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, end) == 0;
}

int Main(int argc, wchar_t** argv) {
  int i = 1;
  std::wstring kitFile;
  for (; i < argc && wcsncmp(argv[i], L"--", 2) == 0; ++i) {
    if (wcscmp(argv[i], L"--timeout") == 0 && i + 1 < argc) {
      g_timeoutSeconds = wcstoul(argv[++i], nullptr, 10);
    } else if (wcscmp(argv[i], L"--kit") == 0 && i + 1 < argc) {
      kitFile = argv[++i];
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();
  ScriptInfo info;
  g_scriptFile = argv[i];
  const wchar_t* language = EndsWith(g_scriptFile, L".vbs")  ? L"VBScript"
                            : EndsWith(g_scriptFile, L".js") ? L"JScript"
                                                             : nullptr;
  if (!language) {
    Error(g_scriptFile + L": error: only .vbs (VBScript) and .js (JScript) files can run");
    return kUsage;
  }
  wchar_t full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(g_scriptFile.c_str(), MAX_PATH * 4, full, nullptr);
  info.fullName = n && n < MAX_PATH * 4 ? full : g_scriptFile;
  info.args.assign(argv + i + 1, argv + argc);
  info.quit = Quit;

  std::vector<Source> sources;
  if (!kitFile.empty()) sources.push_back({kitFile, L""});
  sources.push_back({g_scriptFile, L""});
  for (Source& s : sources) {
    if (!ReadScript(s.file, &s.code)) {
      const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
      ReportError(s.file, 0, 0, hr, L"Cannot read the script. " + SystemText(hr), L"");
      return kUsage;
    }
  }
  // The watchdog runs until the process ends; its handle is not needed.
  if (g_timeoutSeconds)
    corvane::UniqueHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return kUsage;
  const int code = Run(language, sources, !kitFile.empty(), info);
  CoUninitialize();
  return code;
}

}  // namespace
}  // namespace corvhost

int wmain(int argc, wchar_t** argv) { return corvhost::Main(argc, argv); }

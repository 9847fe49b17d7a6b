// The WScript object that every script sees, with its Arguments collection
// and the StdOut and StdErr streams.
#include "host.h"

namespace corvhost {

namespace {
// Error code raised by Sleep with the message "Invalid procedure call or argument".
constexpr HRESULT kInvalidArgument = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 5);
// Error code raised by Arguments.Item with the message "Subscript out of range".
constexpr HRESULT kSubscriptOutOfRange = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 9);

// Evaluates expr exactly once and returns its HRESULT from the enclosing function when it is a
// failure, so later steps run only after success.
#define RETURN_IF_FAILED(expr)   \
  do {                           \
    const HRESULT hr_ = (expr);  \
    if (FAILED(hr_)) return hr_; \
  } while (0)

// Stores a freshly allocated BSTR copy of text in result; the length is passed explicitly, so
// embedded nulls are kept, and the VARIANT owns the string.
void SetText(VARIANT* result, const std::wstring& text) {
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Stores the pointer without AddRef, so the caller must hand over a reference it owns: Give adds
// one first, while CreateObject and GetObject pass the reference they just obtained.
void SetObject(VARIANT* result, IDispatch* object) {
  V_VT(result) = VT_DISPATCH;
  V_DISPATCH(result) = object;
}

// WScript.StdOut and WScript.StdErr.
class TextStream final : public Dispatcher {
 public:
  // handle_ is a standard handle id (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE) that Write and NewLine
  // resolve; Write has DISPID 1 and WriteLine DISPID 2.
  explicit TextStream(DWORD handle)
      : Dispatcher(L"WScript", {{L"Write", 1}, {L"WriteLine", 2}}), handle_(handle) {}

 private:
  HRESULT Call(DISPID id, const Args& args, VARIANT*) override {
    std::wstring text;
    // The lower bound is 1 for Write and 0 for WriteLine, so a bare WriteLine writes only the line
    // break.
    RETURN_IF_FAILED(CheckCount(args, id == 1 ? 1 : 0, 1));
    if (args.Has(0)) RETURN_IF_FAILED(args.Text(0, &text));
    if (id == 2) text += NewLine(handle_);
    Write(handle_, text);
    return S_OK;
  }
  DWORD handle_;
};

// For Each over the arguments.
class ArgumentEnum final : public Counted<IEnumVARIANT> {
 public:
  explicit ArgumentEnum(std::vector<std::wstring> items) : items_(std::move(items)) {}
  // Fills at most count slots from the current position; with 3 items, next_ at 2 and count 2, one
  // string is written, fetched is 1 and S_FALSE is returned.
  STDMETHODIMP Next(ULONG count, VARIANT* out, ULONG* fetched) override {
    ULONG n = 0;
    for (; n < count && next_ < items_.size(); ++n) SetText(&out[n], items_[next_++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  // Skipping past the end clamps the position to the end and reports S_FALSE.
  STDMETHODIMP Skip(ULONG count) override {
    next_ += count;
    if (next_ <= items_.size()) return S_OK;
    next_ = items_.size();
    return S_FALSE;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }
  // The copy gets its own item list but starts at the same position as this enumerator.
  STDMETHODIMP Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    auto copy = new ArgumentEnum(items_);
    copy->next_ = next_;
    *out = copy;
    return S_OK;
  }

 private:
  virtual ~ArgumentEnum() = default;
  std::vector<std::wstring> items_;
  size_t next_ = 0;
};

// WScript.Arguments: Item (the default member), Count, Length, For Each.
class Arguments final : public Dispatcher {
 public:
  // Item is the default member, so Arguments(i) and Arguments.Item(i) behave the same; Count and
  // Length both reach the default case of Call.
  explicit Arguments(std::vector<std::wstring> items)
      : Dispatcher(L"WScript", {{L"Item", DISPID_VALUE},
                                {L"Count", 1},
                                {L"Length", 2},
                                {L"_NewEnum", DISPID_NEWENUM}}),
        items_(std::move(items)) {}

 private:
  HRESULT Call(DISPID id, const Args& args, VARIANT* result) override {
    const LONG count = static_cast<LONG>(items_.size());
    switch (id) {
      case DISPID_VALUE: {
        LONG i = 0;
        RETURN_IF_FAILED(CheckCount(args, 1, 1));
        RETURN_IF_FAILED(args.Long(0, &i));
        // Indexes are zero-based: with two arguments, only 0 and 1 are valid.
        if (i < 0 || i >= count) return Raise(kSubscriptOutOfRange, L"Subscript out of range");
        SetText(result, items_[i]);
        return S_OK;
      }
      case DISPID_NEWENUM:
        V_VT(result) = VT_UNKNOWN;
        // Each For Each gets a new enumerator over a copy of the items, starting at the first one.
        V_UNKNOWN(result) = new ArgumentEnum(items_);
        return S_OK;
      default:
        RETURN_IF_FAILED(CheckCount(args, 0, 0));
        V_VT(result) = VT_I4;
        V_I4(result) = count;
        return S_OK;
    }
  }
  std::vector<std::wstring> items_;
};

// DISPIDs count up from 1 in declaration order; kGetObject, the last one, is handled by the
// default case of Call.
enum WScriptMember : DISPID {
  kEcho = 1,
  kArguments,
  kQuit,
  kSleep,
  kStdOut,
  kStdErr,
  kScriptName,
  kScriptFullName,
  kCreateObject,
  kGetObject,
};

class WScript final : public Dispatcher {
 public:
  // The Arguments object and both streams are built once here, so every read of WScript.Arguments,
  // StdOut or StdErr returns the same object.
  explicit WScript(const ScriptInfo& info)
      : Dispatcher(L"WScript", {{L"Echo", kEcho},
                                {L"Arguments", kArguments},
                                {L"Quit", kQuit},
                                {L"Sleep", kSleep},
                                {L"StdOut", kStdOut},
                                {L"StdErr", kStdErr},
                                {L"ScriptName", kScriptName},
                                {L"ScriptFullName", kScriptFullName},
                                {L"CreateObject", kCreateObject},
                                {L"GetObject", kGetObject}}),
        info_(info),
        arguments_(Create<Arguments>(info.args)),
        stdOut_(Create<TextStream>(STD_OUTPUT_HANDLE)),
        stdErr_(Create<TextStream>(STD_ERROR_HANDLE)) {}

 private:
  HRESULT Call(DISPID id, const Args& args, VARIANT* result) override {
    switch (id) {
      case kEcho:
        return Echo(args);
      case kArguments:
        // WScript.Arguments(i) is the argument i itself.
        if (args.Count()) {
          UniqueExcepInfo info;
          const HRESULT hr = arguments_->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET,
                                                args.Params(), result, info.get(), nullptr);
          return FAILED(hr) ? PassOn(hr, info) : hr;
        }
        return Give(result, arguments_.get());
      case kQuit: {
        LONG code = 0;
        RETURN_IF_FAILED(CheckCount(args, 0, 1));
        if (args.Has(0)) RETURN_IF_FAILED(args.Long(0, &code));
        // The exit code defaults to 0 when Quit is called without an argument.
        info_.quit(code);
        return S_OK;
      }
      case kSleep:
        return Sleep(args);
      case kStdOut:
        return Give(result, stdOut_.get());
      case kStdErr:
        return Give(result, stdErr_.get());
      case kScriptName: {
        // Either separator counts: "C:\dir/a.vbs" gives "a.vbs", and a name with no separator is
        // returned whole.
        const size_t slash = info_.fullName.find_last_of(L"\\/");
        SetText(result, info_.fullName.substr(slash == std::wstring::npos ? 0 : slash + 1));
        return S_OK;
      }
      case kScriptFullName:
        SetText(result, info_.fullName);
        return S_OK;
      case kCreateObject:
        return CreateObject(args, result);
      default:
        return GetObject(args, result);
    }
  }

  // The AddRef gives result its own reference, while the member keeps the one it holds.
  static HRESULT Give(VARIANT* result, IDispatch* object) {
    object->AddRef();
    SetObject(result, object);
    return S_OK;
  }

  // Joins the arguments with single spaces into one line on standard output; with no arguments,
  // only the line break is written.
  HRESULT Echo(const Args& args) {
    std::wstring line;
    for (UINT i = 0; i < args.Count(); ++i) {
      std::wstring text;
      RETURN_IF_FAILED(args.Text(i, &text));
      line += (i ? L" " : L"") + text;
    }
    Write(STD_OUTPUT_HANDLE, line + NewLine(STD_OUTPUT_HANDLE));
    return S_OK;
  }

  // Waits while still answering window messages, as a host's main thread must.
  HRESULT Sleep(const Args& args) {
    LONG ms = 0;
    RETURN_IF_FAILED(CheckCount(args, 1, 1));
    RETURN_IF_FAILED(args.Long(0, &ms));
    if (ms < 0) return Raise(kInvalidArgument, L"Invalid procedure call or argument");
    // The deadline is fixed up front, so time spent dispatching messages counts toward the wait;
    // for 1000 ms the loop ends once the tick count reaches start plus 1000.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
      // Returns when input arrives or the remaining time runs out; the messages are then pumped
      // and the time left is recomputed.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return S_OK;
  }

  // Converts a ProgID to its CLSID and raises an error that names the ProgID when it is not found.
  HRESULT ClassOf(const std::wstring& progId, CLSID* clsid) {
    const HRESULT hr = CLSIDFromProgID(progId.c_str(), clsid);
    return FAILED(hr) ? Raise(hr, L"Could not locate automation class named \"" + progId + L"\".")
                      : hr;
  }

  HRESULT CreateObject(const Args& args, VARIANT* result) {
    std::wstring progId;
    CLSID clsid;
    RETURN_IF_FAILED(CheckCount(args, 1, 2));
    RETURN_IF_FAILED(args.Text(0, &progId));
    // A second argument is refused rather than ignored.
    if (args.Has(1)) return Raise(E_NOTIMPL, L"This host does not connect events.");
    RETURN_IF_FAILED(ClassOf(progId, &clsid));
    IDispatch* object = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return Raise(hr, L"Could not create object named \"" + progId + L"\".");
    SetObject(result, object);
    return S_OK;
  }

  // GetObject(path): the object that the moniker path names.
  // GetObject(path, progId): a new object of that class loaded from the
  // file (a new plain object for an empty path); GetObject(, progId): the
  // running object of that class.
  HRESULT GetObject(const Args& args, VARIANT* result) {
    std::wstring path, progId;
    RETURN_IF_FAILED(CheckCount(args, 1, 2));
    if (args.Has(0)) RETURN_IF_FAILED(args.Text(0, &path));
    ComPtr<IUnknown> object;
    HRESULT hr;
    if (args.Has(1)) {
      CLSID clsid;
      RETURN_IF_FAILED(args.Text(1, &progId));
      RETURN_IF_FAILED(ClassOf(progId, &clsid));
      if (!args.Has(0)) {
        hr = GetActiveObject(clsid, nullptr, object.put());
      } else {
        // A plain new object of the class; it is loaded through IPersistFile only when a non-empty
        // path was given.
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, object.put_void());
        if (SUCCEEDED(hr) && !path.empty()) {
          ComPtr<IPersistFile> file;
          hr = object->QueryInterface(IID_IPersistFile, file.put_void());
          if (SUCCEEDED(hr)) hr = file->Load(path.c_str(), STGM_READ);
        }
      }
    } else {
      // Without a ProgID, the path is parsed as a moniker display name and bound, all within one
      // bind context.
      ComPtr<IBindCtx> context;
      ComPtr<IMoniker> moniker;
      ULONG eaten = 0;
      hr = CreateBindCtx(0, context.put());
      if (SUCCEEDED(hr))
        hr = MkParseDisplayName(context.get(), path.c_str(), &eaten, moniker.put());
      if (SUCCEEDED(hr)) {
        hr = moniker->BindToObject(context.get(), nullptr, IID_IUnknown, object.put_void());
      }
    }
    // Every branch ends here, and the result must support IDispatch; the error message names the
    // path, or the ProgID when no path was given.
    IDispatch* dispatch = nullptr;
    if (SUCCEEDED(hr))
      hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) {
      return Raise(hr, L"Could not get the object \"" + (path.empty() ? progId : path) + L"\".");
    }
    SetObject(result, dispatch);
    return S_OK;
  }

  ScriptInfo info_;
  ComPtr<IDispatch> arguments_, stdOut_, stdErr_;
};
}  // namespace

// Each call builds a separate WScript with its own Arguments and stream objects.
ComPtr<IDispatch> CreateWScript(const ScriptInfo& info) { return Create<WScript>(info); }

}  // namespace corvhost

// The benchmark rows. Each product side goes through the registered DLL,
// exactly as a client would call it; each baseline does the same work with
// the plain platform or library calls.
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <cwctype>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <psapi.h>
#include <zlib.h>

#include "Corvane.h"
#include "bench.h"
#include "bench_data.h"
#include "client.h"
#include "frame/raii.h"

using bench::ByteArrayHolding;
using bench::ByteArrayVariant;
using bench::Create;
using corvane::ComPtr;
using corvane::UniqueBstr;

// Deterministic mix of binary and text runs from a linear congruential generator seeded with
// 12345, so the same n always gives the same bytes. A step whose bits from 16 up are 0 modulo 4
// (about one step in four) writes up to 64 generated bytes. Any other step copies kText. Both
// kinds of run stop at n, so the last run may be cut short.
std::vector<BYTE> MixedData(size_t n) {
  std::vector<BYTE> data(n);
  uint32_t x = 12345;
  const char kText[] = "GET /index.html HTTP/1.1 200 OK text/html; charset=utf-8 ";
  for (size_t i = 0; i < n;) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 4 == 0) {  // a run of pseudo-random binary
      for (int k = 0; k < 64 && i < n; ++k, ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the state's top byte; in a generator with a power-of-two modulus the low bits
        // repeat with short periods.
        data[i] = static_cast<BYTE>(x >> 24);
      }
    } else {  // a run of text
      // sizeof(kText) - 1 leaves out the terminating null, so the text runs hold no zero byte.
      for (size_t k = 0; k < sizeof(kText) - 1 && i < n; ++k, ++i) data[i] = kText[k];
    }
  }
  return data;
}

namespace {

// Text of n UTF-16 units, mostly ASCII with some Latin-1 and euro signs, as
// web pages and logs are.
std::wstring MixedText(size_t n) {
  static const wchar_t kPiece[] = L"Lorem ipsum dolor sit amet, caf\u00e9 cr\u00e8me 12\u20ac; ";
  const size_t piece = wcslen(kPiece);
  std::wstring s;
  // Whole pieces are appended, then only the part still missing, so the result holds exactly n
  // units; with a 40-unit piece, n = 100 gives 40 + 40 + 20.
  s.reserve(n);
  while (s.size() < n) s.append(kPiece, std::min(piece, n - s.size()));
  return s;
}

// The names of a type's functions, from its type information.
std::vector<std::wstring> FunctionNames(ITypeInfo* info) {
  std::vector<std::wstring> names;
  corvane::TypeAttr attr(info);
  // If the type attributes cannot be read, the list comes back empty.
  if (FAILED(info->GetTypeAttr(attr.put()))) return names;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    corvane::FuncDesc f(info);
    // A function whose description cannot be read is skipped, not treated as an error.
    if (FAILED(info->GetFuncDesc(i, f.put()))) continue;
    UniqueBstr name;
    UINT got = 0;
    // With room for one name, GetNames returns the function's own name; it is kept only when
    // exactly one came back.
    if (SUCCEEDED(info->GetNames(f->memid, name.put(), 1, &got)) && got == 1) {
      names.emplace_back(name.get(), name.length());
    }
  }
  return names;
}

std::wstring Lower(std::wstring s) {
  // Folds a copy (the string is taken by value), unit by unit, with towlower.
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

// What a direct caller would keep: the interface's names (as declared, or
// folded to lower case) in a hash map keyed by views of strings it holds,
// looked up without making a string.
class NameMap {
 public:
  // For each name, the text (folded or as declared) is stored first and the map is keyed by a view
  // of that stored copy. The DISPID is always asked for with the declared name, so a folded map
  // holds the same ids as an exact one. A failed GetIDsOfNames leaves DISPID_UNKNOWN as the value.
  NameMap(ITypeInfo* info, bool folded) : folded_(folded) {
    for (const std::wstring& name : FunctionNames(info)) {
      text_.push_back(folded ? Lower(name) : name);
      LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
      DISPID id = DISPID_UNKNOWN;
      info->GetIDsOfNames(names, 1, &id);
      ids_.emplace(text_.back(), id);
    }
  }
  // When folding, copies the name into a stack buffer, adding 32 only to A-Z, and looks up a view
  // of the copy; otherwise views the caller's string in place. Neither path allocates. Example:
  // "String" becomes "string" with n = 6.
  DISPID Find(const wchar_t* name) const {
    wchar_t buffer[64];
    size_t n = 0;
    if (folded_) {
      // Copies at most 64 units, the size of buffer.
      for (; name[n] && n < 64; ++n) {
        const wchar_t c = name[n];
        buffer[n] = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
      }
      name = buffer;
    } else {
      n = wcslen(name);
    }
    const auto found = ids_.find(std::wstring_view(name, n));
    // A name not in the map gives DISPID_UNKNOWN, the same value the constructor stores after a
    // failed lookup.
    return found == ids_.end() ? DISPID_UNKNOWN : found->second;
  }

 private:
  bool folded_;
  // A deque because push_back on it never moves existing elements, so the views held in ids_ stay
  // valid while names are added.
  std::deque<std::wstring> text_;
  // When a name occurs twice, emplace keeps the first id and ignores the later one.
  std::unordered_map<std::wstring_view, DISPID> ids_;
};

// One row of 1,000,000 GetIDsOfNames calls on a live object against as many Find calls on a
// NameMap built from that object's own type information. folded chooses the map's folding; both
// sides are given the same name. The row fails unless both yield the same known DISPID.
void Lookup(const wchar_t* measure, const wchar_t* name, bool folded) {
  char title[160];
  snprintf(title, sizeof title, "Late-bound member lookup through IDispatch, %ls", measure);
  bench::Row row{title,
                 folded ? "a hash map (std::unordered_map) of the interface's names folded to "
                          "lower case, in the caller: the name folded into a buffer, no string "
                          "made"
                        : "a hash map (std::unordered_map) of the interface's names, in the "
                          "caller, keyed by string views: no string made",
                 1.0};
  ComPtr<IDispatch> object = Create<IDispatch>(CLSID_ByteArray, IID_IDispatch);
  ComPtr<ITypeInfo> info;
  // Type information 0 of the same object, so the baseline map and the object agree on names and
  // ids.
  object->GetTypeInfo(0, 0, info.put());
  const NameMap names(info.get(), folded);
  LPOLESTR asked[] = {const_cast<LPOLESTR>(name)};
  const int n = 1000000;
  DISPID id = DISPID_UNKNOWN, baseId = DISPID_UNKNOWN;
  bench::Compare(
      row,
      [&] {
        // Only the last call's id survives; the check below compares it with the baseline's.
        for (int i = 0; i < n; ++i) object->GetIDsOfNames(IID_NULL, asked, 1, 0, &id);
      },
      [&] {
        for (int i = 0; i < n; ++i) {
          baseId = names.Find(asked[0]);
          bench::Consume(&baseId);
        }
      });
  row.Check(id != DISPID_UNKNOWN && id == baseId, "the two lookups gave different dispids");
  bench::AddRow(row);
}

// Two rows: the exact-case name against an unfolded map, then the lower-case name against a map
// folded to lower case.
void LateBoundLookup() {
  Lookup(L"exact-case name (\"String\")", L"String", false);
  Lookup(L"name in lower case (\"string\", as scripts write it)", L"string", true);
}

// Absolute row with no baseline. One class object is fetched once; then each of a million
// CreateInstance calls makes an object, which is released as it leaves scope. The note turns the
// timing spread into millions of objects per second.
void ObjectCreation() {
  bench::Row row{"Object creation and release through the class object", "(absolute figure)", 0};
  ComPtr<IClassFactory> factory;
  CoGetClassObject(CLSID_ByteArray, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                   factory.put_void());
  const int n = 1000000;
  bool made = true;
  const bench::Spread seconds = bench::Seconds([&] {
    for (int i = 0; i < n; ++i) {
      ComPtr<IUnknown> object;
      factory->CreateInstance(nullptr, IID_IByteArray, object.put_void());
      // made turns false at the first null object and stays false.
      made = made && object;
    }
  });
  row.Check(made, "an object was not made");
  char note[96];
  // Example: a median of 0.25 s gives 1,000,000 / 0.25 / 1e6 = 4.0; the longest run, max, gives
  // the low end of the range and min the high end.
  snprintf(note, sizeof note, "%.1f million objects/s (%.1f to %.1f)", n / seconds.median / 1e6,
           n / seconds.max / 1e6, n / seconds.min / 1e6);
  row.note = note;
  bench::AddRow(row);
}

// Two rows share one product step, which puts and gets 16M UTF-16 units of text. The first row
// compares it with bare conversions into buffers made before timing; the second with conversions
// that allocate their results on each call.
void StringConversion() {
  bench::Row row{"ByteArray.String put and get, 16 MB UTF-8 text",
                 "WideCharToMultiByte / MultiByteToWideChar alone", 0.9};
  ComPtr<IByteArray> bytes = Create<IByteArray>(CLSID_ByteArray, IID_IByteArray);
  // Code page 65001 is UTF-8, the same as the baseline's CP_UTF8.
  bytes->put_CodePage(65001);
  const std::wstring text = MixedText(16u << 20);
  UniqueBstr input(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
  const int units = static_cast<int>(text.size());
  // Three bytes per unit always suffice: a BMP character takes at most 3 bytes in UTF-8, and a
  // surrogate pair's two units take 4.
  std::vector<char> encoded(text.size() * 3);
  std::vector<wchar_t> decoded(text.size());
  bool sameText = true;
  auto product = [&] {
    bytes->put_String(input.get());
    UniqueBstr out;
    bytes->get_String(out.put());
    // sameText stays true only if every run gave back exactly the same length and units.
    sameText = sameText && SysStringLen(out.get()) == text.size() &&
               wmemcmp(out.get(), text.data(), text.size()) == 0;
    bench::Consume(out.get());
  };
  int encodedSize = 0;
  // Both conversions write into the buffers made above, so only the conversions themselves are
  // timed.
  bench::Compare(row, product, [&] {
    encodedSize = WideCharToMultiByte(CP_UTF8, 0, input.get(), units, encoded.data(),
                                      static_cast<int>(encoded.size()), nullptr, nullptr);
    MultiByteToWideChar(CP_UTF8, 0, encoded.data(), encodedSize, decoded.data(), units);
    bench::Consume(decoded.data());
  });
  // Equal work: the same bytes in the array, the text back on both sides.
  VARIANT none;
  VariantInit(&none);
  corvane::UniqueVariant array;
  // Reads the array after the last product run; it must hold the same bytes as the baseline's last
  // encoding.
  bytes->get_ByteArray(none, array.get());
  row.Check(bench::BytesOf(*array.get()) == std::string(encoded.data(), encodedSize),
            "the arrays hold different bytes");
  row.Check(sameText, "Corvane's text came back changed");
  row.Check(std::wstring(decoded.data(), decoded.size()) == text,
            "the baseline's text came back changed");
  bench::AddRow(row);

  // The member hands back new storage on both ways (an array, a string);
  // the same conversions into storage allocated per call show what that
  // costs on this machine.
  bench::Row fresh{"ByteArray.String put and get, 16 MB UTF-8 text",
                   "the same conversions into result storage allocated per call", 0.9};
  bool sameFresh = true;
  bench::Compare(fresh, product, [&] {
    // A null output buffer makes this call only measure the UTF-8 size.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, input.get(), units, nullptr, 0, nullptr, nullptr);
    const std::unique_ptr<char[]> storage(new char[size]);
    char* out = storage.get();
    WideCharToMultiByte(CP_UTF8, 0, input.get(), units, out, size, nullptr, nullptr);
    // The result BSTR gets size units, the byte count, which is never less than the number of
    // UTF-16 units those bytes decode to.
    UniqueBstr back(SysAllocStringLen(nullptr, static_cast<UINT>(size)));
    const int got = MultiByteToWideChar(CP_UTF8, 0, out, size, back.get(), size);
    // The BSTR's length stays size, so only the first units are compared, after got is checked to
    // equal units.
    sameFresh = sameFresh && got == units && wmemcmp(back.get(), text.data(), text.size()) == 0;
    bench::Consume(back.get());
  });
  fresh.Check(sameText, "Corvane's text came back changed");
  fresh.Check(sameFresh, "the baseline's text came back changed");
  bench::AddRow(fresh);
}

// Encodes 16 MB of MixedData as hex. The baseline writes the high nibble then the low one, as
// upper-case digits, into a new BSTR of 2n units; byte 0x3C gives "3C".
void Hex() {
  bench::Row row{"ByteArray.HexString, 16 MB", "a plain table-driven encoder into a new string",
                 0.9};
  const size_t n = 16u << 20;
  const std::vector<BYTE> data = MixedData(n);
  ComPtr<IByteArray> bytes = ByteArrayHolding(data.data(), n);
  UniqueBstr productHex, baselineHex;
  bench::Compare(
      row,
      [&] {
        bytes->get_HexString(productHex.put());
        bench::Consume(productHex.get());
      },
      [&] {
        static const wchar_t kDigits[] = L"0123456789ABCDEF";
        // The previous run's result is released inside the timed step, so at most one baseline
        // string is held.
        baselineHex.reset();
        UniqueBstr hex(SysAllocStringLen(nullptr, static_cast<UINT>(2 * n)));
        wchar_t* out = hex.get();
        for (size_t i = 0; i < n; ++i) {
          *out++ = kDigits[data[i] >> 4];
          *out++ = kDigits[data[i] & 15];
        }
        bench::Consume(hex.get());
        // Kept past Consume so the last run's text can be compared after timing.
        baselineHex = std::move(hex);
      });
  // Built from pointer and SysStringLen, so the comparison covers the whole length, embedded nulls
  // included.
  auto text = [](const UniqueBstr& s) { return std::wstring(s.get(), SysStringLen(s.get())); };
  row.Check(text(productHex).size() == 2 * n && text(productHex) == text(baselineHex),
            "the texts differ");
  bench::AddRow(row);
}

// Reads the whole file as bytes in 64 KB blocks; a file that cannot be opened gives an empty
// string.
std::string FileText(const std::string& path) {
  std::string all;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[1 << 16];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, got);
    fclose(f);
  }
  return all;
}

// The lines of a log file with their line ends, without its header lines.
std::vector<std::string> LinesOf(const std::string& path) {
  const std::string all = FileText(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    // end moves past the newline so each line keeps its ending; a last line without one runs to
    // the end of the text.
    end = end == std::string::npos ? all.size() : end + 1;
    // A line starting with '#' is a header line and is dropped; empty text yields no lines.
    if (all[start] != '#') lines.push_back(all.substr(start, end - start));
    start = end;
  }
  return lines;
}

// A line from the counter on: the date-time comes first, up to a space.
std::string AfterDateTime(const std::string& line) {
  // The space itself is kept: "T 7 /x" gives " 7 /x"; a line without a space comes back whole.
  const size_t space = line.find(' ');
  return space == std::string::npos ? line : line.substr(space);
}

// Log through the vtable against WriteFile of the very bytes it wrote.
void Logging() {
  bench::Row row{
      "LogFile.Log through the vtable, 1,000,000 lines of 4 values with date-time and counter",
      "raw WriteFile of the same bytes, one call per line", 0.8};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Wide and narrow paths both start from the temp folder, so the log files land in the folder
  // created here.
  const std::wstring folder = std::wstring(temp) + L"corvane-bench";
  CreateDirectoryW(folder.c_str(), nullptr);
  char tempA[MAX_PATH];
  GetTempPathA(MAX_PATH, tempA);
  const std::string logPath = std::string(tempA) + "corvane-bench\\bench.log";
  const std::string rawPath = std::string(tempA) + "corvane-bench\\raw.log";
  const int lines = 1000000;

  // Four VARIANTs from index 0 (two BSTRs, an I4 and an R8), set in place while the array is
  // locked; every Log call writes this same array.
  const corvane::UniqueSafeArray values(SafeArrayCreateVector(VT_VARIANT, 0, 4));
  VARIANT* v = nullptr;
  SafeArrayAccessData(values.get(), reinterpret_cast<void**>(&v));
  V_VT(&v[0]) = VT_BSTR;
  V_BSTR(&v[0]) = SysAllocString(L"/default.asp");
  V_VT(&v[1]) = VT_I4;
  V_I4(&v[1]) = 200;
  V_VT(&v[2]) = VT_R8;
  V_R8(&v[2]) = 12.5;
  V_VT(&v[3]) = VT_BSTR;
  V_BSTR(&v[3]) = SysAllocString(L"Mozilla/5.0");
  SafeArrayUnaccessData(values.get());

  std::vector<std::string> written;
  auto product = [&] {
    // Each run first deletes the previous run's log.
    DeleteFileA(logPath.c_str());
    ComPtr<ILogFile> log = Create<ILogFile>(CLSID_LogFile, IID_ILogFile);
    UniqueBstr name(SysAllocStringLen(nullptr, static_cast<UINT>(logPath.size())));
    // Widens the path one char per unit, which keeps ASCII paths unchanged.
    for (size_t i = 0; i < logPath.size(); ++i) name.get()[i] = logPath[i];
    log->put_TemplateFileName(name.get());
    log->put_LineBegin(4 | 8);  // date-time and counter
    for (int i = 0; i < lines; ++i) log->Log(values.get());
    log->Close();
  };
  // One untimed run produces the lines the baseline will write.
  product();
  // The lines exactly as written, without the header, for the baseline.
  written = LinesOf(logPath);
  auto baseline = [&] {
    // CREATE_ALWAYS empties the raw file on every run, and FILE_APPEND_DATA puts each write at the
    // end.
    const corvane::UniqueHandle f(CreateFileA(rawPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
    DWORD done;
    for (const std::string& line : written) {
      WriteFile(f.get(), line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    }
  };
  bench::Compare(row, product, baseline, 3);
  // Both files of the last run: the product's lines as the first run wrote
  // them but for the date-time, the baseline's the very bytes it was given.
  const std::vector<std::string> last = LinesOf(logPath);
  bool sameLines = last.size() == written.size();
  // Lines are compared from their first space on, because the date-time differs between runs.
  for (size_t i = 0; sameLines && i < last.size(); ++i) {
    sameLines = AfterDateTime(last[i]) == AfterDateTime(written[i]);
  }
  row.Check(written.size() == static_cast<size_t>(lines), "LogFile wrote another number of lines");
  row.Check(sameLines, "LogFile wrote other lines in another run");
  std::string all;
  for (const std::string& line : written) all += line;
  // The raw file must hold exactly the concatenation of the lines the baseline was given.
  row.Check(FileText(rawPath) == all, "the baseline's file holds other bytes");
  char note[96];
  snprintf(note, sizeof note, "%zu lines written", written.size());
  row.note = note;
  DeleteFileA(logPath.c_str());
  DeleteFileA(rawPath.c_str());
  bench::AddRow(row);
}

// A row group's name paired with the function that adds its rows.
struct Entry {
  const char* name;
  void (*run)();
};
const Entry kRows[] = {
    {"lookup", LateBoundLookup},
    {"create", ObjectCreation},
    {"string", StringConversion},
    {"hex", Hex},
    {"log", Logging},
};

// Before the groups of the other files, in the order above.
const bool registered = [] {
  // Runs once, during static initialisation; the true returned only gives registered a value.
  for (const Entry& e : kRows) bench::Register(e.name, e.run, 0);
  return true;
}();

}  // namespace

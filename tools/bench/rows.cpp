// The benchmark rows. Each product side goes through the registered DLL,
// exactly as a client would call it; each baseline does the same work with
// the plain platform or library calls.
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>
#include <vector>

#include <psapi.h>
#include <zlib.h>

#include "Corvane.h"
#include "bench.h"
#include "bench_data.h"
#include "frame/raii.h"

using corvane::ComPtr;
using corvane::UniqueBstr;

namespace {

template <class T>
ComPtr<T> Create(REFCLSID clsid, REFIID iid) {
  ComPtr<T> object;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.put_void());
  return object;
}

// Text of n UTF-16 units, mostly ASCII with some Latin-1 and euro signs, as
// web pages and logs are.
std::wstring MixedText(size_t n) {
  static const wchar_t kPiece[] = L"Lorem ipsum dolor sit amet, caf\u00e9 cr\u00e8me 12\u20ac; ";
  const size_t piece = wcslen(kPiece);
  std::wstring s;
  s.reserve(n);
  while (s.size() < n) s.append(kPiece, std::min(piece, n - s.size()));
  return s;
}

void LateBoundLookup() {
  bench::Row row{"Late-bound member lookup, exact-case name", "ITypeInfo::GetIDsOfNames", 3.0};
  ComPtr<IDispatch> object = Create<IDispatch>(CLSID_ByteArray, IID_IDispatch);
  ComPtr<ITypeInfo> info;
  object->GetTypeInfo(0, 0, info.put());
  LPOLESTR name[] = {const_cast<LPOLESTR>(L"String")};
  const int n = 1000000;
  DISPID id = 0;
  bench::Compare(
      row,
      [&] {
        for (int i = 0; i < n; ++i) object->GetIDsOfNames(IID_NULL, name, 1, 0, &id);
      },
      [&] {
        for (int i = 0; i < n; ++i) info->GetIDsOfNames(name, 1, &id);
      });
  bench::AddRow(row);
}

void ObjectCreation() {
  bench::Row row{"Object creation and release through the class object", "(absolute figure)", 0};
  ComPtr<IClassFactory> factory;
  CoGetClassObject(CLSID_ByteArray, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                   factory.put_void());
  const int n = 1000000;
  const double seconds = bench::MedianSeconds([&] {
    for (int i = 0; i < n; ++i) {
      IUnknown* object = nullptr;
      factory->CreateInstance(nullptr, IID_IByteArray, reinterpret_cast<void**>(&object));
      object->Release();
    }
  });
  char note[64];
  snprintf(note, sizeof note, "%.1f million objects/s", n / seconds / 1e6);
  row.note = note;
  bench::AddRow(row);
}

void StringConversion() {
  bench::Row row{"ByteArray.String put and get, 16 MB UTF-8 text",
                 "WideCharToMultiByte / MultiByteToWideChar alone", 0.9};
  ComPtr<IByteArray> bytes = Create<IByteArray>(CLSID_ByteArray, IID_IByteArray);
  bytes->put_CodePage(65001);
  const std::wstring text = MixedText(16u << 20);
  UniqueBstr input(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
  const int units = static_cast<int>(text.size());
  std::vector<char> encoded(text.size() * 3);
  std::vector<wchar_t> decoded(text.size());
  auto product = [&] {
    bytes->put_String(input.get());
    UniqueBstr out;
    bytes->get_String(out.put());
    bench::Consume(out.get());
  };
  bench::Compare(row, product, [&] {
    const int n = WideCharToMultiByte(CP_UTF8, 0, input.get(), units, encoded.data(),
                                      static_cast<int>(encoded.size()), nullptr, nullptr);
    MultiByteToWideChar(CP_UTF8, 0, encoded.data(), n, decoded.data(), units);
    bench::Consume(decoded.data());
  });
  bench::AddRow(row);

  // The member hands back new storage on both ways (an array, a string);
  // the same conversions into storage allocated per call show what that
  // costs on this machine.
  bench::Row fresh{"ByteArray.String put and get, 16 MB UTF-8 text",
                   "the same conversions into result storage allocated per call", 0.9};
  bench::Compare(fresh, product, [&] {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, input.get(), units, nullptr, 0, nullptr, nullptr);
    char* out = static_cast<char*>(malloc(size));
    WideCharToMultiByte(CP_UTF8, 0, input.get(), units, out, size, nullptr, nullptr);
    UniqueBstr back(SysAllocStringLen(nullptr, static_cast<UINT>(size)));
    MultiByteToWideChar(CP_UTF8, 0, out, size, back.get(), size);
    free(out);
    bench::Consume(back.get());
  });
  bench::AddRow(fresh);
}

}  // namespace

// Bytes of mixed text and binary data, the kind that gets compressed.
std::vector<BYTE> MixedData(size_t n) {
  std::vector<BYTE> data(n);
  uint32_t x = 12345;
  const char kText[] = "GET /index.html HTTP/1.1 200 OK text/html; charset=utf-8 ";
  for (size_t i = 0; i < n;) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 4 == 0) {  // a run of pseudo-random binary
      for (int k = 0; k < 64 && i < n; ++k, ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<BYTE>(x >> 24);
      }
    } else {  // a run of text
      for (size_t k = 0; k < sizeof(kText) - 1 && i < n; ++k, ++i) data[i] = kText[k];
    }
  }
  return data;
}

VARIANT ByteArrayVariant(const BYTE* data, size_t n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | VT_UI1;
  V_ARRAY(&v) = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
  void* p = nullptr;
  SafeArrayAccessData(V_ARRAY(&v), &p);
  memcpy(p, data, n);
  SafeArrayUnaccessData(V_ARRAY(&v));
  return v;
}

namespace {

// A ByteArray object holding a copy of n bytes.
ComPtr<IByteArray> ByteArrayHolding(const BYTE* data, size_t n) {
  ComPtr<IByteArray> bytes = Create<IByteArray>(CLSID_ByteArray, IID_IByteArray);
  VARIANT all = ByteArrayVariant(data, n);
  VARIANT none;
  VariantInit(&none);
  bytes->put_ByteArray(none, all);
  VariantClear(&all);
  return bytes;
}

// Finds use a 16-byte needle placed near the far end of each search.
void Search() {
  const size_t n = 64u << 20;
  std::vector<BYTE> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<BYTE>("abcdefghijklmnop<>"[i % 18]);
  const BYTE needleF[16] = {'<', 'F', 'O', 'R', 'W', 'A', 'R', 'D',
                            '-', 'N', 'E', 'E', 'D', 'L', 'E', '>'};
  const BYTE needleB[16] = {'<', 'B', 'A', 'C', 'K', 'W', 'A', 'R',
                            'D', '-', 'N', 'E', 'E', 'D', 'L', '>'};
  memcpy(&data[n - 1000], needleF, 16);
  memcpy(&data[1000], needleB, 16);
  ComPtr<IByteArray> bytes = ByteArrayHolding(data.data(), n);
  VARIANT whatF = ByteArrayVariant(needleF, 16), whatB = ByteArrayVariant(needleB, 16);
  LONG found = 0;
  size_t baseFound = 0;

  bench::Row fwd{"ByteArray.Find, 64 MB, 16-byte needle near the far end", "memchr + memcmp loop",
                 0.9};
  bench::Compare(
      fwd, [&] { bytes->Find(whatF, 1, &found); },
      [&] {
        const BYTE* p = data.data();
        const BYTE* end = p + n - 16 + 1;
        while ((p = static_cast<const BYTE*>(memchr(p, needleF[0], end - p)))) {
          if (memcmp(p, needleF, 16) == 0) break;
          ++p;
        }
        baseFound = p ? p - data.data() + 1 : 0;
      });
  if (static_cast<size_t>(found) != baseFound) fwd.note = "WRONG RESULT";
  bench::AddRow(fwd);

  bench::Row back{"ByteArray.FindRev, 64 MB, 16-byte needle near the far end",
                  "backward first-byte scan + memcmp loop", 0.9};
  bench::Compare(
      back, [&] { bytes->FindRev(whatB, 1, &found); },
      [&] {
        baseFound = 0;
        for (size_t p = n - 16 + 1; p-- > 0;) {
          if (data[p] == needleB[0] && memcmp(&data[p], needleB, 16) == 0) {
            baseFound = p + 1;
            break;
          }
        }
      });
  if (static_cast<size_t>(found) != baseFound) back.note = "WRONG RESULT";
  bench::AddRow(back);
  VariantClear(&whatF);
  VariantClear(&whatB);
}

void Hex() {
  bench::Row row{"ByteArray.HexString, 16 MB", "a plain table-driven encoder into a new string",
                 0.9};
  const size_t n = 16u << 20;
  const std::vector<BYTE> data = MixedData(n);
  ComPtr<IByteArray> bytes = ByteArrayHolding(data.data(), n);
  bench::Compare(
      row,
      [&] {
        UniqueBstr hex;
        bytes->get_HexString(hex.put());
        bench::Consume(hex.get());
      },
      [&] {
        static const wchar_t kDigits[] = L"0123456789ABCDEF";
        UniqueBstr hex(SysAllocStringLen(nullptr, static_cast<UINT>(2 * n)));
        wchar_t* out = hex.get();
        for (size_t i = 0; i < n; ++i) {
          *out++ = kDigits[data[i] >> 4];
          *out++ = kDigits[data[i] & 15];
        }
        bench::Consume(hex.get());
      });
  bench::AddRow(row);
}

// Log through the vtable against WriteFile of the very bytes it wrote.
void Logging() {
  bench::Row row{
      "LogFile.Log through the vtable, 1,000,000 lines of 4 values with date-time and counter",
      "raw WriteFile of the same bytes, one call per line", 0.8};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"corvane-bench";
  CreateDirectoryW(folder.c_str(), nullptr);
  char tempA[MAX_PATH];
  GetTempPathA(MAX_PATH, tempA);
  const std::string logPath = std::string(tempA) + "corvane-bench\\bench.log";
  const std::string rawPath = std::string(tempA) + "corvane-bench\\raw.log";
  const int lines = 1000000;

  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  VARIANT* v = nullptr;
  SafeArrayAccessData(values, reinterpret_cast<void**>(&v));
  V_VT(&v[0]) = VT_BSTR;
  V_BSTR(&v[0]) = SysAllocString(L"/default.asp");
  V_VT(&v[1]) = VT_I4;
  V_I4(&v[1]) = 200;
  V_VT(&v[2]) = VT_R8;
  V_R8(&v[2]) = 12.5;
  V_VT(&v[3]) = VT_BSTR;
  V_BSTR(&v[3]) = SysAllocString(L"Mozilla/5.0");
  SafeArrayUnaccessData(values);

  std::vector<std::string> written;
  auto product = [&] {
    DeleteFileA(logPath.c_str());
    ComPtr<ILogFile> log = Create<ILogFile>(CLSID_LogFile, IID_ILogFile);
    UniqueBstr name(SysAllocStringLen(nullptr, static_cast<UINT>(logPath.size())));
    for (size_t i = 0; i < logPath.size(); ++i) name.get()[i] = logPath[i];
    log->put_TemplateFileName(name.get());
    log->put_LineBegin(4 | 8);  // date-time and counter
    for (int i = 0; i < lines; ++i) log->Log(values);
    log->Close();
  };
  product();
  // The lines exactly as written, without the header, for the baseline.
  {
    FILE* f = fopen(logPath.c_str(), "rb");
    std::string all;
    if (f) {
      char buf[1 << 16];
      size_t got;
      while ((got = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, got);
      fclose(f);
    }
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      end = end == std::string::npos ? all.size() : end + 1;
      if (all[start] != '#') written.push_back(all.substr(start, end - start));
      start = end;
    }
  }
  auto baseline = [&] {
    HANDLE f = CreateFileA(rawPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done;
    for (const std::string& line : written) {
      WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    }
    CloseHandle(f);
  };
  bench::Compare(row, product, baseline, 3);
  char note[96];
  snprintf(note, sizeof note, "%zu lines written", written.size());
  row.note = note;
  if (written.size() != static_cast<size_t>(lines)) row.note += " (WRONG COUNT)";
  SafeArrayDestroy(values);
  DeleteFileA(logPath.c_str());
  DeleteFileA(rawPath.c_str());
  bench::AddRow(row);
}

struct Entry {
  const char* name;
  void (*run)();
};
// Compression first: its peak-memory figures need a process that has not
// yet been larger (see compression_rows.cpp).
const Entry kRows[] = {
    {"zlib", CompressionRows},  {"lookup", LateBoundLookup},
    {"create", ObjectCreation}, {"string", StringConversion},
    {"find", Search},           {"hex", Hex},
    {"log", Logging},
};

}  // namespace

void RunRows(const char* filter) {
  for (const Entry& e : kRows) {
    if (!*filter || strstr(e.name, filter)) e.run();
  }
}

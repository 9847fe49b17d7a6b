// The benchmark rows. Each product side goes through the registered DLL,
// exactly as a client would call it; each baseline does the same work with
// the plain platform or library calls.
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>
#include <vector>

#include "Corvane.h"
#include "bench.h"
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
  bench::Compare(
      row,
      [&] {
        bytes->put_String(input.get());
        UniqueBstr out;
        bytes->get_String(out.put());
        bench::Consume(out.get());
      },
      [&] {
        const int n = WideCharToMultiByte(CP_UTF8, 0, input.get(), units, encoded.data(),
                                          static_cast<int>(encoded.size()), nullptr, nullptr);
        MultiByteToWideChar(CP_UTF8, 0, encoded.data(), n, decoded.data(), units);
        bench::Consume(decoded.data());
      });
  bench::AddRow(row);
}

struct Entry {
  const char* name;
  void (*run)();
};
const Entry kRows[] = {
    {"lookup", LateBoundLookup},
    {"create", ObjectCreation},
    {"string", StringConversion},
};

}  // namespace

void RunRows(const char* filter) {
  for (const Entry& e : kRows) {
    if (!*filter || strstr(e.name, filter)) e.run();
  }
}

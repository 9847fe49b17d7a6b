// Shared helpers for the ByteArray tests under Wine.
#pragma once

#include <string>

#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {

// Stands for "the object is without data" where bytes are expected.
inline const std::string kNoData = "<no data>";

// A new ByteArray object.
inline ComPtr<IDispatch> CreateRegisteredByteArray() { return CreateObject(L"Corvane.ByteArray"); }

// A byte array (VT_ARRAY | VT_UI1) argument holding bytes.
inline Arg BytesArg(const std::string& bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) {
    void* p = nullptr;
    SafeArrayAccessData(array, &p);
    memcpy(p, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  return Arg::Array(array);
}

// A new ByteArray holding bytes (a byte array assigned as a whole).
inline ComPtr<IDispatch> ByteArrayWith(const std::string& bytes) {
  ComPtr<IDispatch> object = CreateRegisteredByteArray();
  if (!object) return object;
  Put(object.get(), L"ByteArray", {BytesArg(bytes)});
  return object;
}

// The object's bytes, or kNoData when the whole-array read gives Empty.
inline std::string DataOf(IDispatch* object) {
  CallResult r = Get(object, L"ByteArray");
  if (r.hr != S_OK) return "<failed>";
  if (V_VT(r.value.get()) == VT_EMPTY) return kNoData;
  return BytesOf(r.value.get());
}

// The object behind a VT_DISPATCH result.
inline ComPtr<IDispatch> ObjectOf(CallResult& r) {
  ComPtr<IDispatch> object;
  if (r.hr == S_OK && V_VT(r.value.get()) == VT_DISPATCH && V_DISPATCH(r.value.get())) {
    V_DISPATCH(r.value.get())->AddRef();
    object = ComPtr<IDispatch>::Attach(V_DISPATCH(r.value.get()));
  }
  return object;
}

inline ComPtr<IByteArray> Direct(IDispatch* object) {
  ComPtr<IByteArray> direct;
  if (object) object->QueryInterface(IID_IByteArray, direct.put_void());
  return direct;
}

// A late-bound failure with the library's own message.
inline void ExpectError(const CallResult& r, HRESULT code, const std::wstring& message) {
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.scode, code) << std::hex << r.scode;
  EXPECT_EQ(r.description, message);
  EXPECT_EQ(r.source, L"Corvane.ByteArray");
}

inline LONG LongOf(const CallResult& r) {
  return V_VT(r.value.get()) == VT_I4 ? V_I4(r.value.get()) : LONG(0x7EEEEEEE);
}

}  // namespace corvane::test

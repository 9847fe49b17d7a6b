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

inline ComPtr<IByteArray> Direct(IDispatch* object) {
  ComPtr<IByteArray> direct;
  if (object) object->QueryInterface(IID_IByteArray, direct.put_void());
  return direct;
}

// A late-bound failure of ByteArray with its own message.
inline const ClassError ExpectError{L"Corvane.ByteArray"};

}  // namespace corvane::test

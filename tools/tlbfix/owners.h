// Owners for what a type library hands out, next to the library's owners
// (frame/raii.h, which owns the descriptions that a type library or type
// information takes back): the name list of a member. Also the tool's one
// conversion of UTF-8 text to UTF-16.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include "frame/raii.h"

namespace tlbfix {

using corvane::ComPtr;
using corvane::UniqueBstr;

using corvane::FuncDesc;
using corvane::LibAttr;
using corvane::TypeAttr;
using corvane::VarDesc;

// The names of a member and its parameters, as GetNames gives them.
class MemberNames {
 public:
  explicit MemberNames(UINT capacity) : names_(capacity) {}
  HRESULT Read(ITypeInfo* info, MEMBERID id) {
    std::vector<BSTR> read(names_.size(), nullptr);
    const HRESULT hr = info->GetNames(id, read.data(), static_cast<UINT>(read.size()), &count_);
    for (size_t i = 0; i < read.size(); ++i) names_[i].reset(read[i]);
    return hr;
  }
  UINT count() const { return count_; }
  // The name at i (null for none).
  BSTR operator[](UINT i) const { return i < names_.size() ? names_[i].get() : nullptr; }
  // The names as the array of strings that a call takes (still owned here).
  std::vector<BSTR> Borrowed() const {
    std::vector<BSTR> all;
    for (const UniqueBstr& name : names_) all.push_back(name.get());
    return all;
  }

 private:
  std::vector<UniqueBstr> names_;
  UINT count_ = 0;
};

// UTF-8 text as UTF-16.
inline std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

}  // namespace tlbfix

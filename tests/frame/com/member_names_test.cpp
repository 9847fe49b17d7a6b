// Member names through IDispatch as scripts write them: in any case, each
// answered with what the class's type information answers.
#include <cwctype>
#include <iterator>
#include <string>
#include <vector>

#include "Corvane.h"
#include "frame/classes.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

using MemberNames = ComTest;

// Every member name of every class, as declared, in lower case, in upper
// case and mixed, and names that are no member's: the object answers each
// with the dispid and the result that its type information gives.
TEST_F(MemberNames, InAnyCaseGiveTheTypeInformationsAnswer) {
  using Creator = HRESULT (*)(IUnknown*, REFIID, void**);
  const Creator creators[] = {
      CreateByteArrayInstance, CreateZLibInstance,    CreateLogFileInstance,
      CreateKernelInstance,    CreateProcessInstance, CreateThreadInstance,
      CreateINIFileInstance,   CreateAdvapiInstance,  CreateZipArchiveInstance};
  auto variants = [](const std::wstring& name) {
    std::wstring lower = name, upper = name, mixed = name;
    for (size_t i = 0; i < name.size(); ++i) {
      lower[i] = static_cast<wchar_t>(towlower(name[i]));
      upper[i] = static_cast<wchar_t>(towupper(name[i]));
      mixed[i] = i % 2 ? lower[i] : upper[i];
    }
    return std::vector<std::wstring>{name,        lower,        upper,          mixed,
                                     name + L"x", L"x" + lower, lower.substr(1)};
  };
  const std::wstring unknown[] = {
      L"NoSuchMember", L"", L"\u212Aind", L"Str\u0131ng", L"String\u00e9", std::wstring(80, L'a')};
  int members = 0;
  for (Creator create : creators) {
    ComPtr<IDispatch> object;
    ASSERT_EQ(create(nullptr, IID_IDispatch, object.put_void()), S_OK);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, 0, info.put()), S_OK);
    TypeAttr attr(info.get());
    ASSERT_EQ(info->GetTypeAttr(attr.put()), S_OK);
    std::vector<std::wstring> asked(std::begin(unknown), std::end(unknown));
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FuncDesc func(info.get());
      ASSERT_EQ(info->GetFuncDesc(i, func.put()), S_OK);
      UniqueBstr name;
      UINT got = 0;
      ASSERT_EQ(info->GetNames(func->memid, name.put(), 1, &got), S_OK);
      for (const std::wstring& v : variants(std::wstring(name.get(), name.length())))
        asked.push_back(v);
      ++members;
    }
    for (const std::wstring& name : asked) {
      SCOPED_TRACE(testing::Message() << std::string(name.begin(), name.end()));
      LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
      DISPID expected = 12345, id = 54321;
      const HRESULT expectedHr = info->GetIDsOfNames(names, 1, &expected);
      EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), expectedHr);
      EXPECT_EQ(id, expected);
    }
  }
  EXPECT_GT(members, 100);
}

}  // namespace
}  // namespace corvane::test

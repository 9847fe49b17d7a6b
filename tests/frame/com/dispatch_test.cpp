// The frame's dispatch: members that a class carries out itself answer a
// failure as the type information answers one, with or without an
// EXCEPINFO; the name cache and the entry points keep every exception of
// the standard library inside the library.
#include <cstdlib>
#include <new>
#include <string>

#include "Corvane.h"
#include "frame/classes.h"
#include "frame/errors.h"
#include "support/com_support.h"

namespace {
// While set, every allocation through the global operator new of this
// program (the library's code is linked into it) fails as memory that is
// exhausted does.
bool g_refuseAllocations = false;
}  // namespace

void* operator new(std::size_t size) {
  if (g_refuseAllocations) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace corvane::test {
namespace {

using Dispatch = ComTest;

class RefusedAllocations {
 public:
  RefusedAllocations() { g_refuseAllocations = true; }
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
  ~RefusedAllocations() { g_refuseAllocations = false; }
};

DISPID IdOf(IDispatch* object, const wchar_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
  return id;
}

// Kernel.CreateProcess goes through the class's own dispatch, CloseHandle
// through the type information: the same failure answers the same way.
TEST_F(Dispatch, OwnDispatchReportsFailuresAsTheTypeInformationDoes) {
  ComPtr<IDispatch> kernel = CreateObject(L"Corvane.Kernel");
  ASSERT_TRUE(kernel);
  Arg badHandle(0x7FFFFF00);
  Arg noSuchProgram(L"Z:\\no\\such\\program.exe");
  struct Case {
    const wchar_t* member;
    Arg* argument;
    UINT count;  // CreateProcess: the program name, then the command line
  } cases[] = {{L"CloseHandle", &badHandle, 1}, {L"CreateProcess", &noSuchProgram, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const DISPID id = IdOf(kernel.get(), c.member);
    DISPPARAMS params{&c.argument->v, nullptr, c.count, 0};
    UniqueVariant result;
    UniqueExcepInfo excep;
    UINT argErr = 0;
    EXPECT_EQ(kernel->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.get(), excep.get(),
                             &argErr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(HRESULT_FACILITY(excep->scode), FACILITY_WIN32);
    EXPECT_NE(excep->bstrDescription, nullptr);
    EXPECT_EQ(std::wstring(excep.source()), L"Corvane.Kernel");
    excep.reset();
    // Without an EXCEPINFO: the same answer, and the description is left
    // for the caller as the type information leaves it.
    EXPECT_EQ(
        kernel->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr, &argErr),
        DISP_E_EXCEPTION);
  }
}

TEST_F(Dispatch, NameLookupsAndCallsKeepAllocationFailuresInside) {
  using Creator = HRESULT (*)(IUnknown*, REFIID, void**);
  struct Case {
    Creator create;
    const wchar_t* name;
  } cases[] = {
      {CreateKernelInstance, L"EnvironmentVariables"},
      {CreateProcessInstance, L"MinimumWorkingSetSize"},
      {CreateThreadInstance, L"PriorityBoost"},
      {CreateINIFileInstance, L"GetProfileString"},
      {CreateAdvapiInstance, L"ImpersonateLoggedOnUser"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IDispatch> object;
    ASSERT_EQ(c.create(nullptr, IID_IDispatch, object.put_void()), S_OK);
    const DISPID expected = IdOf(object.get(), c.name);  // loads the type information
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr;
    {
      RefusedAllocations refused;
      hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    }
    // The cache answers without allocating.
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(id, expected);
  }
  // A member whose result the standard library builds: out of memory, no
  // exception.
  ComPtr<IDispatch> kernel;
  ASSERT_EQ(CreateKernelInstance(nullptr, IID_IDispatch, kernel.put_void()), S_OK);
  const DISPID strings = IdOf(kernel.get(), L"EnvironmentStrings");
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  UniqueVariant result;
  HRESULT hr;
  {
    RefusedAllocations refused;
    hr = kernel->Invoke(strings, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.get(), nullptr,
                        nullptr);
  }
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
}

}  // namespace
}  // namespace corvane::test

// ISupportErrorInfo of every class: each answers S_OK for its own dual
// interface only, and S_FALSE for IUnknown, IDispatch and every other
// class's interface.
#include "Corvane.h"
#include "frame/errors.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

class ErrorInfoSupport : public ComTest {};

TEST_F(ErrorInfoSupport, EachClassForItsOwnInterfaceOnly) {
  const struct {
    const wchar_t* progId;
    const IID* iid;
  } classes[] = {
      {L"Corvane.ByteArray", &IID_IByteArray}, {L"Corvane.ZLib", &IID_IZLib},
      {L"Corvane.LogFile", &IID_ILogFile},     {L"Corvane.Kernel", &IID_IKernel},
      {L"Corvane.Process", &IID_IProcess},     {L"Corvane.Thread", &IID_IThread},
      {L"Corvane.INIFile", &IID_IINIFile},     {L"Corvane.Advapi", &IID_IAdvapi},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(testing::Message() << c.progId);
    ComPtr<IDispatch> object = CreateObject(c.progId);
    ASSERT_TRUE(object);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
    for (const auto& other : classes) {
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(*other.iid),
                other.iid == c.iid ? S_OK : S_FALSE)
          << other.progId;
    }
    for (const IID* foreign : {&IID_IUnknown, &IID_IDispatch, &IID_ISupportErrorInfo}) {
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(*foreign), S_FALSE);
    }
  }
}

// A description that an earlier call left on the thread never describes a
// later call that fails without one: Invoke clears it when it is entered.
TEST_F(ErrorInfoSupport, AnEarlierDescriptionDoesNotDescribeALaterBareFailure) {
  ComPtr<IDispatch> kernel = CreateObject(L"Corvane.Kernel");
  ASSERT_TRUE(kernel);
  const CallResult current = Get(kernel.get(), L"CurrentProcess");
  ASSERT_EQ(V_VT(current.value.get()), VT_DISPATCH);
  IDispatch* process = V_DISPATCH(current.value.get());
  RaiseErrorInfo(CLSID_Process, "An earlier failure.");
  // A priority class that is none: the bare invalid-parameter error, which
  // the type information hands on with its number and no description.
  const CallResult r = Put(process, L"PriorityClass", {12345});
  EXPECT_EQ(r.scode, SystemErrorResult(ERROR_INVALID_PARAMETER)) << std::hex << r.scode;
  EXPECT_EQ(r.description, L"");
  EXPECT_EQ(r.source, L"");
}

}  // namespace
}  // namespace corvane::test

// Helpers for the process tests: the child program, values of results,
// objects in results and direct interface calls.
#pragma once

#include <windows.h>

#include <string>

#include "Corvane.h"
#include "frame/errors.h"
#include "support/com_support.h"

namespace corvane::test {

// A 32-bit integer argument.
inline Arg Long(LONG value) { return Arg(static_cast<int>(value)); }

// "<folder of com_tests.exe>\childproc.exe" in quotes, then args.
std::wstring ChildCommand(const std::wstring& args);

// The number in a result, or a marker value when it holds none.
double DoubleOf(const CallResult& r);

template <class Itf>
ComPtr<Itf> As(IDispatch* object, REFIID iid) {
  ComPtr<Itf> itf;
  if (object) object->QueryInterface(iid, itf.put_void());
  return itf;
}

// Starts the child with args through Kernel.CreateProcess (no wait) and
// returns the Process object.
ComPtr<IDispatch> StartChild(IDispatch* kernel, const std::wstring& args, LONG flags = 0);

// Ends every process of ours that is still running childproc.exe, so no
// test leaves one behind; returns how many were running.
int EndLeftoverChildren();

// A test with a Kernel object; it fails when a child is left running.
class KernelFixture : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    kernel_ = CreateObject(L"Corvane.Kernel");
    ASSERT_TRUE(kernel_);
  }
  void TearDown() override {
    EXPECT_EQ(EndLeftoverChildren(), 0) << "a child was left running";
    kernel_.reset();
    ComTest::TearDown();
  }
  ComPtr<IDispatch> kernel_;
};

// A failure without error information: the code and nothing deposited.
void ExpectBare(HRESULT hr, HRESULT expected);

}  // namespace corvane::test

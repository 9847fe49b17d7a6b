// Class objects, instances, aggregation and the module lock count.
#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

// Registered by the registration script 116 but absent from the class table.
const CLSID kUtilsClsid = {
    0x2C6E1F82, 0x97E9, 0x4AD6, {0x99, 0x45, 0xDE, 0x38, 0xAB, 0x87, 0x98, 0xEA}};

class Lifetime : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    dll_ = LoadCorvane();
    ASSERT_NE(dll_.module, nullptr);
    ASSERT_NE(dll_.canUnloadNow, nullptr);
  }
  ComPtr<IClassFactory> Factory(REFCLSID clsid) {
    ComPtr<IClassFactory> f;
    EXPECT_EQ(dll_.getClassObject(clsid, IID_IClassFactory, f.put_void()), S_OK);
    return f;
  }
  DllExports dll_;
};

TEST_F(Lifetime, UnloadFollowsObjectsLocksAndHeldClassObjects) {
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
  {
    ComPtr<IClassFactory> factory = Factory(CLSID_ByteArray);
    EXPECT_EQ(dll_.canUnloadNow(), S_FALSE);  // class object held from outside
    ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.put_void()), S_OK);
    factory.reset();
    EXPECT_EQ(dll_.canUnloadNow(), S_FALSE);  // live object
    object.reset();
    EXPECT_EQ(dll_.canUnloadNow(), S_OK);
  }
  ComPtr<IClassFactory> factory = Factory(CLSID_ByteArray);
  ComPtr<IClassFactory> again = Factory(CLSID_ByteArray);
  EXPECT_EQ(factory.get(), again.get());  // made once and cached
  again.reset();
  factory->LockServer(TRUE);
  factory.reset();
  EXPECT_EQ(dll_.canUnloadNow(), S_FALSE);
  Factory(CLSID_ByteArray)->LockServer(FALSE);
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

TEST_F(Lifetime, ClassObjectLookupFailures) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(dll_.getClassObject(kUtilsClsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(dll_.getClassObject(CLSID_ByteArray, IID_IClassFactory, nullptr), E_POINTER);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(dll_.getClassObject(CLSID_ByteArray, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(Lifetime, QueryInterfaceAnswersItsListOnly) {
  ComPtr<IUnknown> object;
  ASSERT_EQ(Factory(CLSID_ByteArray)->CreateInstance(nullptr, IID_IByteArray, object.put_void()),
            S_OK);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(IID_IPersist, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  ComPtr<IUnknown> unknown, dispatch;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch.put_void()), S_OK);
  EXPECT_EQ(unknown.get(), object.get());  // the main interface
  EXPECT_EQ(dispatch.get(), object.get());
  ComPtr<ISupportErrorInfo> support;  // what it answers: errorinfo_test.cpp
  ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
  // AddRef and Release return the new count.
  EXPECT_EQ(object->AddRef(), 5u);
  EXPECT_EQ(object->Release(), 4u);
  EXPECT_EQ(dll_.canUnloadNow(), S_FALSE);
}

// An outer object that counts its references and forwards nothing.
class Outer : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

TEST_F(Lifetime, AggregationGivesInnerUnknownAndForwardsToOuter) {
  Outer outer;
  void* out = reinterpret_cast<void*>(1);
  ComPtr<IClassFactory> factory = Factory(CLSID_ByteArray);
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);

  ComPtr<IUnknown> inner;
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, inner.put_void()), S_OK);
  EXPECT_EQ(outer.refs, 1u);  // the inner IUnknown has its own count
  IByteArray* bytes = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IByteArray, reinterpret_cast<void**>(&bytes)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // interfaces of an aggregated object count on the outer
  ComPtr<IUnknown> innerAgain;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, innerAgain.put_void()), S_OK);
  EXPECT_EQ(innerAgain.get(), inner.get());
  // QueryInterface through an interface goes to the outer object, which
  // answers nothing here.
  void* viaOuter = nullptr;
  EXPECT_EQ(bytes->QueryInterface(IID_IDispatch, &viaOuter), E_NOINTERFACE);
  LONG length = -1;
  EXPECT_EQ(bytes->get_Length(&length), S_OK);
  EXPECT_EQ(length, 0);
  bytes->Release();
  EXPECT_EQ(outer.refs, 1u);
  innerAgain.reset();
  inner.reset();
  factory.reset();
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace corvane::test

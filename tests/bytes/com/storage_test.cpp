// ByteArray storage through late binding, as script hosts call it.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include "bytes/bytearray.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

class Storage : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    ba_ = CreateObject(L"Corvane.ByteArray");
    ASSERT_TRUE(ba_);
  }
  // Sets the data from a byte list and checks that it took.
  void SetBytes(std::initializer_list<BYTE> bytes, LONG lbound = 0) {
    ASSERT_EQ(Put(ba_.get(), L"ByteArray", {Arg::Array(MakeBytes(bytes, lbound))}).hr, S_OK);
  }
  std::string Bytes() {
    CallResult r = Get(ba_.get(), L"ByteArray");
    EXPECT_EQ(r.hr, S_OK);
    return BytesOf(r.value.get());
  }
  LONG Length() {
    CallResult r = Get(ba_.get(), L"Length");
    EXPECT_EQ(r.hr, S_OK);
    return V_I4(r.value.get());
  }
  const ClassError ExpectError{L"Corvane.ByteArray"};
  ComPtr<IDispatch> ba_;
};

TEST_F(Storage, NewObjectHasNoData) {
  EXPECT_EQ(Length(), 0);
  CallResult whole = Get(ba_.get(), L"ByteArray");
  EXPECT_EQ(whole.hr, S_OK);
  EXPECT_EQ(V_VT(whole.value.get()), VT_EMPTY);
  CallResult one = Get(ba_.get(), L"ByteArray", {1});
  EXPECT_EQ(one.hr, S_OK);
  EXPECT_EQ(V_VT(one.value.get()), VT_EMPTY);
  CallResult text = Get(ba_.get(), L"String");
  EXPECT_EQ(text.hr, S_OK);
  EXPECT_EQ(Bstr(text.value.get()), L"");
  // Byte 1 of an object without data: accepted, nothing changes; byte 0 is
  // out of bounds all the same.
  EXPECT_EQ(Put(ba_.get(), L"ByteArray", {1, 65}).hr, S_OK);
  EXPECT_EQ(Length(), 0);
  ExpectError(Put(ba_.get(), L"ByteArray", {0, 65}), 0x80040001, L"Index out of bounds.");
}

TEST_F(Storage, EmptyStringGivesZeroLengthArray) {
  ASSERT_EQ(Put(ba_.get(), L"String", {L""}).hr, S_OK);
  EXPECT_EQ(Length(), 0);
  CallResult whole = Get(ba_.get(), L"ByteArray");
  ASSERT_EQ(V_VT(whole.value.get()), VT_ARRAY | VT_UI1);  // not Empty
  EXPECT_EQ(BytesOf(whole.value.get()), "");
  // The platform refuses to convert zero bytes: a bare error, no description.
  SetErrorInfo(0, nullptr);
  CallResult text = Get(ba_.get(), L"String");
  EXPECT_EQ(text.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(text.scode, static_cast<HRESULT>(0x80070057));
  EXPECT_EQ(text.description, L"");
}

TEST_F(Storage, TextThroughCodePages) {
  struct Case {
    LONG codePage;
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {0, L"AB", "AB"},                // ANSI 1252 here
      {65001, L"\u00e9", "\xC3\xA9"},  // needs the platform-sized buffer
      {1252, L"\u00e9\u20ac", "\xE9\x80"},
      {437, L"\u00e9", "\x82"},
      {65001, L"a\u20acb",
       "a\xE2\x82\xAC"
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    ASSERT_EQ(Put(ba_.get(), L"CodePage", {static_cast<int>(c.codePage)}).hr, S_OK);
    ASSERT_EQ(Put(ba_.get(), L"String", {c.text}).hr, S_OK);
    EXPECT_EQ(Bytes(), c.bytes);
    EXPECT_EQ(Length(), static_cast<LONG>(c.bytes.size()));
    CallResult back = Get(ba_.get(), L"String");
    ASSERT_EQ(back.hr, S_OK);
    EXPECT_EQ(Bstr(back.value.get()), c.text);
  }
}

TEST_F(Storage, UnsupportedCodePageStoresNothingButSucceeds) {
  ASSERT_EQ(Put(ba_.get(), L"CodePage", {1200}).hr, S_OK);
  ASSERT_EQ(Put(ba_.get(), L"String", {L"abc"}).hr, S_OK);
  EXPECT_EQ(Length(), 0);
  EXPECT_EQ(Bytes(), "");
  CallResult text = Get(ba_.get(), L"String");
  EXPECT_EQ(text.scode, static_cast<HRESULT>(0x80070057));
  // Any code page number is stored as given.
  ASSERT_EQ(Put(ba_.get(), L"CodePage", {-1}).hr, S_OK);
  CallResult cp = Get(ba_.get(), L"CodePage");
  EXPECT_EQ(V_I4(cp.value.get()), -1);
}

TEST_F(Storage, IndexRules) {
  SetBytes({0x41, 0x42, 0x43});
  ExpectError(Get(ba_.get(), L"ByteArray", {0}), 0x80040001, L"Index out of bounds.");
  ExpectError(Get(ba_.get(), L"ByteArray", {4}), 0x80040001, L"Index out of bounds.");
  // Negative numbers, text that is no number and Empty mean the whole
  // array; a script variable holding one arrives by reference.
  VARIANT empty, minus, three;
  VariantInit(&empty);
  VariantInit(&minus);
  VariantInit(&three);
  V_VT(&minus) = VT_I4;
  V_I4(&minus) = -5;
  V_VT(&three) = VT_I4;
  V_I4(&three) = 3;
  for (const Arg& whole :
       {Arg(-5), Arg(L"abc"), Arg::Null(), Arg(), Arg::Ref(&empty), Arg::Ref(&minus)}) {
    CallResult r = Get(ba_.get(), L"ByteArray", {whole});
    ASSERT_EQ(r.hr, S_OK) << V_VT(&whole.v);
    EXPECT_EQ(BytesOf(r.value.get()), "ABC");
  }
  for (const Arg& index : {Arg(3), Arg::Ref(&three)}) {
    CallResult third = Get(ba_.get(), L"ByteArray", {index});
    EXPECT_EQ(V_VT(third.value.get()), VT_UI1);
    EXPECT_EQ(V_UI1(third.value.get()), 0x43);
  }
  // A put through a reference to Empty replaces the whole array.
  ASSERT_EQ(Put(ba_.get(), L"ByteArray", {Arg::Ref(&empty), Arg::Array(MakeBytes({7, 8}))}).hr,
            S_OK);
  EXPECT_EQ(Bytes(), "\x07\x08");
  SetBytes({0x41, 0x42, 0x43});
  // Fractions round half to even: 2.5 is byte 2.
  CallResult rounded = Get(ba_.get(), L"ByteArray", {2.5});
  EXPECT_EQ(V_UI1(rounded.value.get()), 0x42);
}

TEST_F(Storage, SingleBytePuts) {
  SetBytes({0x41, 0x42, 0x43});
  EXPECT_EQ(Put(ba_.get(), L"ByteArray", {2, 300}).hr, S_OK);
  EXPECT_EQ(Bytes(), std::string("A\x2C"
                                 "C"));
  EXPECT_EQ(Put(ba_.get(), L"ByteArray", {2, L"A"}).hr, S_OK);
  EXPECT_EQ(Bytes(), "AAC");
  EXPECT_EQ(Put(ba_.get(), L"ByteArray", {1, L""}).hr, S_OK);
  EXPECT_EQ(Bytes(), std::string("\0AC", 3));
  ExpectError(Put(ba_.get(), L"ByteArray", {2, static_cast<short>(-1)}), 0x80040002,
              L"Unknown value type.");
  ExpectError(Put(ba_.get(), L"ByteArray", {2, -1}), 0x80040003, L"Unknown value type.");
  ExpectError(Put(ba_.get(), L"ByteArray", {2, Arg::Null()}), 0x80040001, L"Unknown value type.");
  ExpectError(Put(ba_.get(), L"ByteArray", {4, 1}), 0x80040001, L"Index out of bounds.");
  EXPECT_EQ(Bytes(), std::string("\0AC", 3));
  // A script variable arrives by reference.
  VARIANT target;
  VariantInit(&target);
  V_VT(&target) = VT_I4;
  V_I4(&target) = 0x5A;
  EXPECT_EQ(Put(ba_.get(), L"ByteArray", {3, Arg::Ref(&target)}).hr, S_OK);
  EXPECT_EQ(Bytes(), std::string("\0AZ", 3));
}

TEST_F(Storage, WholePutsByType) {
  ObjectArgumentsOfFailedCallsStayReferenced();
  SetBytes({1, 2});
  struct Case {
    Arg value;
    unsigned code;
  } rejected[] = {
      {Arg(7), 0x80040003},   {Arg(), 0x80040000},          {Arg::Null(), 0x80040001},
      {Arg(1.5), 0x80040005}, {Arg(ba_.get()), 0x80040009},
  };
  for (const Case& c : rejected) {
    ExpectError(Put(ba_.get(), L"ByteArray", {c.value}), c.code, L"Unknown array type.");
    EXPECT_EQ(Bytes(), std::string("\1\2", 2));  // unchanged
  }
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  ExpectError(Put(ba_.get(), L"ByteArray", {Arg::Array(variants, VT_VARIANT)}), 0x8004200C,
              L"Unknown array type.");
  // Arrays of more than one dimension would be addressed by their first
  // bound alone: refused, the data stay.
  SAFEARRAYBOUND bounds[2] = {{5, 0}, {0, 0}};
  ExpectError(Put(ba_.get(), L"ByteArray", {Arg::Array(SafeArrayCreate(VT_UI1, 2, bounds))}),
              0x80042011, L"Unknown array type.");
  EXPECT_EQ(Bytes(), std::string("\1\2", 2));
  // A string replaces everything through the code page.
  EXPECT_EQ(Put(ba_.get(), L"ByteArray", {L"xyz"}).hr, S_OK);
  EXPECT_EQ(Bytes(), "xyz");
  // A byte array held by a script variable arrives by reference.
  UniqueVariant held;
  V_VT(held.get()) = VT_ARRAY | VT_UI1;
  V_ARRAY(held.get()) = MakeBytes({9, 8, 7});
  EXPECT_EQ(Put(ba_.get(), L"ByteArray", {Arg::Ref(held.get())}).hr, S_OK);
  EXPECT_EQ(Bytes(), "\x09\x08\x07");
}

TEST_F(Storage, ArrayWithLowerBoundOneKeepsIt) {
  SetBytes({0x10, 0x20}, 1);
  CallResult r = Get(ba_.get(), L"ByteArray");
  ASSERT_EQ(V_VT(r.value.get()), VT_ARRAY | VT_UI1);
  LONG lbound = -1;
  SafeArrayGetLBound(V_ARRAY(r.value.get()), 1, &lbound);
  EXPECT_EQ(lbound, 1);
  CallResult first = Get(ba_.get(), L"ByteArray", {1});
  EXPECT_EQ(V_UI1(first.value.get()), 0x10);
  EXPECT_EQ(Length(), 2);
}

TEST_F(Storage, SetSizeAndLength) {
  SetBytes({0x41, 0x42, 0x43});
  ASSERT_EQ(Method(ba_.get(), L"SetSize", {5}).hr, S_OK);
  EXPECT_EQ(Bytes(), std::string("ABC\0\0", 5));
  ASSERT_EQ(Method(ba_.get(), L"SetSize", {2}).hr, S_OK);
  EXPECT_EQ(Bytes(), "AB");
  ASSERT_EQ(Put(ba_.get(), L"Length", {3}).hr, S_OK);
  EXPECT_EQ(Bytes(), std::string("AB\0", 3));
  ASSERT_EQ(Method(ba_.get(), L"SetSize", {0}).hr, S_OK);
  EXPECT_EQ(Length(), 0);
  EXPECT_EQ(V_VT(Get(ba_.get(), L"ByteArray").value.get()), VT_EMPTY);
  ASSERT_EQ(Put(ba_.get(), L"Length", {4}).hr, S_OK);  // grows from no data
  EXPECT_EQ(Bytes(), std::string(4, '\0'));
  ASSERT_EQ(Put(ba_.get(), L"Length", {-3}).hr, S_OK);
  EXPECT_EQ(V_VT(Get(ba_.get(), L"ByteArray").value.get()), VT_EMPTY);
  // Shrinking copies only what the new size holds: from 64 MiB to one byte
  // (a copy of the old length would run far past the new block).
  ASSERT_EQ(Method(ba_.get(), L"SetSize", {64 << 20}).hr, S_OK);
  ASSERT_EQ(Put(ba_.get(), L"ByteArray", {1, 0x5A}).hr, S_OK);
  ASSERT_EQ(Method(ba_.get(), L"SetSize", {1}).hr, S_OK);
  EXPECT_EQ(Bytes(), "\x5A");
}

TEST_F(Storage, ReplaceContentsStates) {
  ComPtr<IByteArray> typed;
  ASSERT_EQ(ba_->QueryInterface(IID_IByteArray, typed.put_void()), S_OK);
  auto* internal = static_cast<IByteArrayInternal*>(typed.get());
  const BYTE bytes[] = {1, 2, 3};
  ASSERT_EQ(internal->ReplaceContents(bytes, 0), S_OK);
  EXPECT_EQ(V_VT(Get(ba_.get(), L"ByteArray").value.get()), VT_ARRAY | VT_UI1);
  ASSERT_EQ(internal->ReplaceContents(bytes, -1), S_OK);
  EXPECT_EQ(V_VT(Get(ba_.get(), L"ByteArray").value.get()), VT_EMPTY);
  ASSERT_EQ(internal->ReplaceContents(bytes, 3), S_OK);
  EXPECT_EQ(Bytes(), "\x01\x02\x03");
}

TEST_F(Storage, ScriptCallConventions) {
  // Member names resolve without regard to case; exact-case names come from
  // the cache and give the same dispid.
  DISPID exact = 0, lower = 0;
  LPOLESTR n1[] = {const_cast<LPOLESTR>(L"String")};
  LPOLESTR n2[] = {const_cast<LPOLESTR>(L"string")};
  ASSERT_EQ(ba_->GetIDsOfNames(IID_NULL, n1, 1, 0, &exact), S_OK);
  ASSERT_EQ(ba_->GetIDsOfNames(IID_NULL, n2, 1, 0, &lower), S_OK);
  EXPECT_EQ(exact, 2);
  EXPECT_EQ(lower, 2);
  // Named arguments resolve through the type information.
  DISPID ids[2] = {};
  LPOLESTR named[] = {const_cast<LPOLESTR>(L"SetSize"), const_cast<LPOLESTR>(L"newsize")};
  ASSERT_EQ(ba_->GetIDsOfNames(IID_NULL, named, 2, 0, ids), S_OK);
  Arg size(3);
  DISPPARAMS dp{&size.v, &ids[1], 1, 1};
  EXPECT_EQ(ba_->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(Length(), 3);
  // A property read with the method flag alone, as some engines send it.
  CallResult asMethod = Call(ba_.get(), L"Length", DISPATCH_METHOD);
  EXPECT_EQ(asMethod.hr, S_OK);
  EXPECT_EQ(V_I4(asMethod.value.get()), 3);
  // The default member reads a byte by index.
  Arg index(1);
  DISPPARAMS byIndex{&index.v, nullptr, 1, 0};
  UniqueVariant byte;
  EXPECT_EQ(ba_->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &byIndex, byte.get(),
                        nullptr, nullptr),
            S_OK);
  EXPECT_EQ(V_VT(byte.get()), VT_UI1);
}

}  // namespace
}  // namespace corvane::test

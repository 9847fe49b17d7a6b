// A client compiled against the first ByteArray interface, as programs built
// before IByteArray2 existed are: its declaration below is a frozen copy
// (not the generated header), and every call goes through that vtable and
// the old interface id.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "support/com_support.h"

namespace corvane::test {

// IByteArray exactly as published: slot order, signatures and id. The type
// has external linkage, as a client's declaration has: in an unnamed
// namespace the compiler may take it for a type without implementations.
const CLSID kClsidByteArray = {
    0x0F5E80E1, 0xCA09, 0x4503, {0x88, 0x6A, 0x09, 0x12, 0x0F, 0x96, 0x21, 0xF4}};
// The id of the first interface; SetUp creates every test's object under it, so a server that
// stops answering this id fails each test at creation.
const IID kIidFrozenByteArray = {
    0x27B5F47C, 0x3285, 0x444C, {0xA3, 0x1B, 0x77, 0xEA, 0x2E, 0x3D, 0x3A, 0x30}};

// Calls reach each method by its position after the IDispatch slots, so inserting, removing or
// reordering a line here sends calls to a different implementation. Mid, Left and Right return
// this frozen type, so slices are used through the same old layout too.
struct FrozenByteArray : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_ByteArray(VARIANT Index, VARIANT* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ByteArray(VARIANT Index, VARIANT newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_String(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_String(BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Length(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Length(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Mid(LONG Start, LONG Length, FrozenByteArray** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Left(LONG Length, FrozenByteArray** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Right(LONG Length, FrozenByteArray** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Find(VARIANT What, LONG StartIndex, LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindRev(VARIANT What, LONG StartIndex, LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveAs(BSTR FileName) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadFrom(BSTR FileName, LONG Length) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(LONG NewSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HexString(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CodePage(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CodePage(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CharSet(VARIANT* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CharSet(VARIANT newVal) = 0;
};

namespace {

class OldClient : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    // The object is created straight under the old id rather than through a later interface; the
    // ASSERT stops the test before ba_ is used if the server refuses.
    ASSERT_EQ(CoCreateInstance(kClsidByteArray, nullptr, CLSCTX_INPROC_SERVER, kIidFrozenByteArray,
                               ba_.put_void()),
              S_OK);
  }
  // The object goes before the apartment does, as a client's would.
  void TearDown() override {
    ba_.reset();
    ComTest::TearDown();
  }
  // Returns HexString as text, two uppercase digits per byte, so six bytes give twelve digits; a
  // null BSTR becomes an empty string instead of reaching the wstring constructor.
  std::wstring Hex(FrozenByteArray* object) {
    UniqueBstr hex;
    EXPECT_EQ(object->get_HexString(hex.put()), S_OK);
    return hex.get() ? std::wstring(hex.get(), hex.length()) : std::wstring();
  }
  ComPtr<FrozenByteArray> ba_;
};

TEST_F(OldClient, EveryMemberThroughTheOldVtable) {
  UniqueBstr text(SysAllocString(L"ABCABC"));
  ASSERT_EQ(ba_->put_String(text.get()), S_OK);
  LONG length = 0;
  ASSERT_EQ(ba_->get_Length(&length), S_OK);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(Hex(ba_.get()), L"414243414243");

  UniqueVariant whole, one, what;
  VARIANT none;
  VariantInit(&none);
  // none stays VT_EMPTY, which asks for the whole array rather than a single byte.
  ASSERT_EQ(ba_->get_ByteArray(none, whole.get()), S_OK);
  EXPECT_EQ(BytesOf(whole.get()), "ABCABC");
  VARIANT index;
  VariantInit(&index);
  V_VT(&index) = VT_I4;
  V_I4(&index) = 2;
  // Indices start at 1: byte 2 of "ABCABC" is 'B'.
  ASSERT_EQ(ba_->get_ByteArray(index, one.get()), S_OK);
  EXPECT_EQ(V_UI1(one.get()), 'B');
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_I4;
  V_I4(&value) = 'Z';
  // Byte 2 becomes 'Z', so every check below sees "AZCABC".
  ASSERT_EQ(ba_->put_ByteArray(index, value), S_OK);

  ComPtr<FrozenByteArray> mid, left, right;
  // On "AZCABC", Mid(2, 3) takes bytes 2 to 4, "ZCA"; Left(1) is "A" and Right(2) is "BC".
  ASSERT_EQ(ba_->Mid(2, 3, mid.put()), S_OK);
  EXPECT_EQ(Hex(mid.get()), L"5A4341");
  ASSERT_EQ(ba_->Left(1, left.put()), S_OK);
  EXPECT_EQ(Hex(left.get()), L"41");
  ASSERT_EQ(ba_->Right(2, right.put()), S_OK);
  EXPECT_EQ(Hex(right.get()), L"4243");

  V_VT(what.get()) = VT_BSTR;
  V_BSTR(what.get()) = SysAllocString(L"BC");
  LONG found = 0;
  // "BC" occurs only at 5, so Find from 1 and FindRev from 1 (counted from the end) agree; the
  // VARIANT goes by value while what keeps its string.
  ASSERT_EQ(ba_->Find(*what.get(), 1, &found), S_OK);
  EXPECT_EQ(found, 5);
  ASSERT_EQ(ba_->FindRev(*what.get(), 1, &found), S_OK);
  EXPECT_EQ(found, 5);

  ASSERT_EQ(ba_->put_CodePage(65001), S_OK);
  LONG codePage = 0;
  ASSERT_EQ(ba_->get_CodePage(&codePage), S_OK);
  EXPECT_EQ(codePage, 65001);
  UniqueVariant charSet;
  V_VT(charSet.get()) = VT_BSTR;
  V_BSTR(charSet.get()) = SysAllocString(L"koi8-r");
  ASSERT_EQ(ba_->put_CharSet(*charSet.get()), S_OK);
  // The caller's string is freed before the read, so the check passes only if the object no longer
  // relies on it once put_CharSet returns.
  charSet.reset();
  UniqueVariant charSetBack;
  ASSERT_EQ(ba_->get_CharSet(charSetBack.get()), S_OK);
  EXPECT_EQ(Bstr(charSetBack.get()), L"koi8-r");

  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // The process id in the name keeps concurrent test processes from sharing one file.
  const std::wstring path =
      std::wstring(temp) + L"corvane-oldclient-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
  UniqueBstr name(SysAllocString(path.c_str()));
  ASSERT_EQ(ba_->SaveAs(name.get()), S_OK);
  ComPtr<FrozenByteArray> loaded;
  ASSERT_EQ(CoCreateInstance(kClsidByteArray, nullptr, CLSCTX_INPROC_SERVER, kIidFrozenByteArray,
                             loaded.put_void()),
            S_OK);
  // Length 3 reads only the first three saved bytes, "AZC", into the fresh object; the file is
  // deleted before the content is checked.
  ASSERT_EQ(loaded->ReadFrom(name.get(), 3), S_OK);
  DeleteFileW(path.c_str());
  EXPECT_EQ(Hex(loaded.get()), L"415A43");

  // SetSize(2) cuts ba_ to "AZ"; put_Length(4) then grows it with zero bytes.
  ASSERT_EQ(ba_->SetSize(2), S_OK);
  ASSERT_EQ(ba_->put_Length(4), S_OK);
  EXPECT_EQ(Hex(ba_.get()), L"415A0000");
  UniqueBstr back;
  ASSERT_EQ(loaded->get_String(back.put()), S_OK);
  EXPECT_EQ(std::wstring(back.get(), back.length()), L"AZC");
}

TEST_F(OldClient, IdentityErrorsAndLateBindingThroughTheOldInterface) {
  // One object behind both interface ids.
  ComPtr<IUnknown> viaOld, viaNew;
  ComPtr<IDispatch> second;
  // COM identity: the IUnknown reached from the old and from the new interface must be one
  // pointer, and the new interface must lead back to the old id.
  ASSERT_EQ(ba_->QueryInterface(IID_IUnknown, viaOld.put_void()), S_OK);
  const IID iidByteArray2 = {
      0xB4A846F7, 0xC4AD, 0x4D0F, {0xAD, 0x1D, 0xFC, 0x2A, 0x65, 0xFC, 0x8D, 0xF0}};
  ASSERT_EQ(ba_->QueryInterface(iidByteArray2, second.put_void()), S_OK);
  ASSERT_EQ(second->QueryInterface(IID_IUnknown, viaNew.put_void()), S_OK);
  EXPECT_EQ(viaOld.get(), viaNew.get());
  ComPtr<FrozenByteArray> again;
  ASSERT_EQ(second->QueryInterface(kIidFrozenByteArray, again.put_void()), S_OK);

  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(ba_->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
  // S_OK tells callers of the old interface to fetch error info after a failure.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(kIidFrozenByteArray), S_OK);

  // A failure through the old vtable leaves its description as before.
  UniqueVariant out;
  VARIANT zero;
  VariantInit(&zero);
  V_VT(&zero) = VT_I4;
  V_I4(&zero) = 0;
  UniqueBstr text(SysAllocString(L"x"));
  ASSERT_EQ(ba_->put_String(text.get()), S_OK);
  // With one byte stored, index 0 lies below the first index, 1.
  EXPECT_EQ(ba_->get_ByteArray(zero, out.get()), static_cast<HRESULT>(0x80040001));
  ErrorInfoText error = TakeErrorInfo();
  EXPECT_TRUE(error.present);
  EXPECT_EQ(error.description, L"Index out of bounds.");
  EXPECT_EQ(error.source, L"Corvane.ByteArray");

  // The IDispatch slots of the old interface still name and call members.
  LPOLESTR name = const_cast<LPOLESTR>(L"Length");
  DISPID id = 0;
  // GetIDsOfNames and Invoke are the IDispatch slots at the head of the frozen vtable.
  ASSERT_EQ(ba_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, 4);
  DISPPARAMS noArgs = {nullptr, nullptr, 0, 0};
  UniqueVariant length;
  ASSERT_EQ(ba_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &noArgs,
                        length.get(), nullptr, nullptr),
            S_OK);
  // The data are still the single byte "x".
  EXPECT_EQ(V_I4(length.get()), 1);
}

}  // namespace
}  // namespace corvane::test

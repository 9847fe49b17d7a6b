// A ByteArray of 1 GiB through file save and load, slicing and search.
#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

using Giants = ComTest;

TEST_F(Giants, OneGigabyteThroughSaveReadSliceAndFind) {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  GlobalMemoryStatusEx(&memory);
  if (memory.ullAvailPhys < (6ull << 30)) {
    GTEST_SKIP() << "needs 6 GiB of free memory, has " << (memory.ullAvailPhys >> 20) << " MiB";
  }
  const LONG size = 1 << 30;
  ComPtr<IByteArray> big;
  ASSERT_EQ(CoCreateInstance(CLSID_ByteArray, nullptr, CLSCTX_INPROC_SERVER, IID_IByteArray,
                             big.put_void()),
            S_OK);
  ASSERT_EQ(big->SetSize(size), S_OK);
  // A marker near the end, written through the default member.
  VARIANT index, value;
  VariantInit(&index);
  VariantInit(&value);
  V_VT(&value) = VT_I4;
  V_I4(&value) = 0x5A;
  V_VT(&index) = VT_I4;
  for (LONG at : {size - 9, size}) {
    V_I4(&index) = at;
    ASSERT_EQ(big->put_ByteArray(index, value), S_OK);
  }

  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder) + L"corvane-giant.bin";
  UniqueBstr name(SysAllocString(path.c_str()));
  ASSERT_EQ(big->SaveAs(name.get()), S_OK);

  ComPtr<IByteArray> loaded;
  ASSERT_EQ(CoCreateInstance(CLSID_ByteArray, nullptr, CLSCTX_INPROC_SERVER, IID_IByteArray,
                             loaded.put_void()),
            S_OK);
  ASSERT_EQ(loaded->ReadFrom(name.get(), size), S_OK);
  DeleteFileW(path.c_str());
  big.reset();  // only one gigabyte at a time from here on
  LONG length = 0;
  ASSERT_EQ(loaded->get_Length(&length), S_OK);
  EXPECT_EQ(length, size);

  VARIANT what;
  VariantInit(&what);
  V_VT(&what) = VT_ARRAY | VT_UI1;
  V_ARRAY(&what) = MakeBytes({0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A});
  LONG found = 0;
  ASSERT_EQ(loaded->Find(what, 1, &found), S_OK);
  EXPECT_EQ(found, size - 9);
  ASSERT_EQ(loaded->FindRev(what, 1, &found), S_OK);
  EXPECT_EQ(found, size - 9);

  ComPtr<IByteArray> tail;
  ASSERT_EQ(loaded->Mid(size - 15, -1, tail.put()), S_OK);
  ASSERT_EQ(tail->get_Length(&length), S_OK);
  EXPECT_EQ(length, 16);
  ASSERT_EQ(tail->Find(what, 1, &found), S_OK);
  EXPECT_EQ(found, 7);
  VariantClear(&what);
}

}  // namespace
}  // namespace corvane::test

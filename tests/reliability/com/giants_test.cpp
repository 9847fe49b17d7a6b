// A ByteArray of 1 GiB through file save and load, slicing and search; in a
// 32-bit process, the documented refusal and the largest size that fits.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
// Time-out: 600 s (a gigabyte through a file takes seconds on a quiet machine)
#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

using Giants = ComTest;

ComPtr<IByteArray> CreateRegisteredByteArray() {
  ComPtr<IByteArray> array;
  EXPECT_EQ(CoCreateInstance(CLSID_ByteArray, nullptr, CLSCTX_INPROC_SERVER, IID_IByteArray,
                             array.put_void()),
            S_OK);
  return array;
}

// A ByteArray of `size` bytes with a marker near its end goes to a file and
// back, and the marker is found from both ends and in a slice of the tail.
// Only one array of that size is alive at a time.
void SaveReadSliceAndFind(LONG size) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"corvane-giant.bin";
  UniqueBstr name(SysAllocString(path.c_str()));
  {
    ComPtr<IByteArray> big = CreateRegisteredByteArray();
    ASSERT_TRUE(big);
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
    ASSERT_EQ(big->SaveAs(name.get()), S_OK);
  }

  ComPtr<IByteArray> loaded = CreateRegisteredByteArray();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->ReadFrom(name.get(), size), S_OK);
  DeleteFileW(path.c_str());
  LONG length = 0;
  ASSERT_EQ(loaded->get_Length(&length), S_OK);
  EXPECT_EQ(length, size);

  UniqueVariant what;
  V_VT(what.get()) = VT_ARRAY | VT_UI1;
  V_ARRAY(what.get()) = MakeBytes({0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A});
  LONG found = 0;
  ASSERT_EQ(loaded->Find(*what.get(), 1, &found), S_OK);
  EXPECT_EQ(found, size - 9);
  ASSERT_EQ(loaded->FindRev(*what.get(), 1, &found), S_OK);
  EXPECT_EQ(found, size - 9);

  ComPtr<IByteArray> tail;
  ASSERT_EQ(loaded->Mid(size - 15, -1, tail.put()), S_OK);
  ASSERT_EQ(tail->get_Length(&length), S_OK);
  EXPECT_EQ(length, 16);
  ASSERT_EQ(tail->Find(*what.get(), 1, &found), S_OK);
  EXPECT_EQ(found, 7);
}

#ifdef _WIN64
TEST_F(Giants, OneGigabyteThroughSaveReadSliceAndFind) {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  GlobalMemoryStatusEx(&memory);
  if (memory.ullAvailPhys < (6ull << 30)) {
    GTEST_SKIP() << "needs 6 GiB of free memory, has " << (memory.ullAvailPhys >> 20) << " MiB";
  }
  SaveReadSliceAndFind(1 << 30);
}
#else
// A 32-bit process has far less address space than a gigabyte in one piece:
// the size change fails as documented and keeps the data; the largest size
// the process can hold then goes through the same round trip.
TEST_F(Giants, OneGigabyteIsRefusedAndTheLargestSizeThatFitsWorks) {
  ComPtr<IByteArray> array = CreateRegisteredByteArray();
  ASSERT_TRUE(array);
  ASSERT_EQ(array->SetSize(3), S_OK);
  VARIANT index, value;
  VariantInit(&index);
  VariantInit(&value);
  V_VT(&index) = VT_I4;
  V_I4(&index) = 2;
  V_VT(&value) = VT_I4;
  V_I4(&value) = 0x42;
  ASSERT_EQ(array->put_ByteArray(index, value), S_OK);

  EXPECT_EQ(array->SetSize(1 << 30), static_cast<HRESULT>(0x80040001));
  const ErrorInfoText error = TakeErrorInfo();
  EXPECT_EQ(error.description, L"Safe array could not be changed.");
  LONG length = 0;
  ASSERT_EQ(array->get_Length(&length), S_OK);
  EXPECT_EQ(length, 3);
  VARIANT kept;
  VariantInit(&kept);
  ASSERT_EQ(array->get_ByteArray(index, &kept), S_OK);
  EXPECT_EQ(V_VT(&kept), VT_UI1);
  EXPECT_EQ(V_UI1(&kept), 0x42);

  // The largest size that fits, to 16 MiB: the first that fails is refused
  // in the same way.
  LONG fits = 0;
  for (LONG step = 1 << 29; step >= (16 << 20); step /= 2) {
    if (array->SetSize(fits + step) == S_OK) fits += step;
  }
  TakeErrorInfo();
  ASSERT_GE(fits, 64 << 20) << "a 32-bit process holds at least 64 MiB in one piece";
  array.reset();
  // The round trip keeps its file data and a second object alive meanwhile:
  // leave room for them.
  SaveReadSliceAndFind(fits / 4 * 3);
}
#endif
}  // namespace
}  // namespace corvane::test

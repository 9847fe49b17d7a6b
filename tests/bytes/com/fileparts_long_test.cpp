// The file members of ByteArray and ZLib on a file larger than 4 GiB and
// larger than a 32-bit address space, with memory that does not grow with
// the file.
// Label: long (5 GB files read, digested, gzipped and written; CORVANE_LONG=1 ./dev test)
// Time-out: 7200 s
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <cstdio>
#include <string>

#include "bytes/com/bytes_helpers.h"
#include "support/scratch_folder.h"

namespace corvane::test {
namespace {

class FilePartsLongTest : public ScratchFolderTest {};

uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring LowerHex(IDispatch* object) {
  std::wstring hex = Bstr(Get(object, L"HexString").value.get());
  for (wchar_t& c : hex) c = static_cast<wchar_t>(towlower(c));
  return hex;
}

// 5 GiB and a little more of zeros (a sparse file) through every new member:
// its SHA-256 and HMAC-SHA-256 (the values sha256sum and openssl print for
// as many zero bytes), gzip file to file and back, the copy's digest, a part
// read past its end after AppendTo added to it.
TEST_F(FilePartsLongTest, FiveGigabyteFileThroughEveryFileMember) {
  const uint64_t size = (5ull << 30) + 12345;
  const std::wstring big = Path(L"big.bin"), gz = Path(L"big.gz"), copy = Path(L"copy.bin");
  {
    UniqueHandle file(
        CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.valid());
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
  }
  const std::wstring sha256 = L"f94d622e970dd236926fe4c9915342e7145fd7e38bf921d94d011981ad7b69dd";
  const std::wstring hmac = L"bd12846a69d24ad0023b6facff69526f63a9ab5de58fb4e9e3c09af066c6ddc3";
  ComPtr<IDispatch> ba = CreateRegisteredByteArray();
  ComPtr<IDispatch> zl = CreateObject(L"Corvane.ZLib");
  const SIZE_T before = PeakPrivateBytes();

  CallResult digest = Method(ba.get(), L"FileDigest", {big.c_str(), L"SHA-256"});
  ASSERT_EQ(digest.hr, S_OK) << digest.description.size();
  EXPECT_EQ(LowerHex(ObjectOf(digest).get()), sha256);
  CallResult mac = Method(ba.get(), L"FileHMAC", {big.c_str(), L"SHA-256", L"key"});
  ASSERT_EQ(mac.hr, S_OK);
  EXPECT_EQ(LowerHex(ObjectOf(mac).get()), hmac);

  CallResult packed = Method(zl.get(), L"CompressFile", {big.c_str(), gz.c_str(), 1, 1});
  ASSERT_EQ(packed.hr, S_OK);
  EXPECT_EQ(V_R8(packed.value.get()), double(SizeOf(gz)));
  EXPECT_LT(SizeOf(gz), size / 100);
  DeleteFileW(big.c_str());
  CallResult unpacked = Method(zl.get(), L"UnCompressFile", {gz.c_str(), copy.c_str()});
  ASSERT_EQ(unpacked.hr, S_OK);
  EXPECT_EQ(V_R8(unpacked.value.get()), double(size));
  EXPECT_EQ(SizeOf(copy), size);
  DeleteFileW(gz.c_str());
  CallResult again = Method(ba.get(), L"FileDigest", {copy.c_str(), L"SHA-256"});
  ASSERT_EQ(again.hr, S_OK);
  EXPECT_EQ(LowerHex(ObjectOf(again).get()), sha256);

  Put(ba.get(), L"String", {L"MARK"});
  ASSERT_EQ(Method(ba.get(), L"AppendTo", {copy.c_str()}).hr, S_OK);
  EXPECT_EQ(SizeOf(copy), size + 4);
  ASSERT_EQ(Method(ba.get(), L"ReadFrom", {copy.c_str(), 6, Arg(double(size - 1))}).hr, S_OK);
  EXPECT_EQ(DataOf(ba.get()), std::string("\0\0MARK", 6));

  const SIZE_T after = PeakPrivateBytes();
  std::printf("peak private bytes: %lu KiB before, %lu KiB after\n",
              static_cast<unsigned long>(before / 1024), static_cast<unsigned long>(after / 1024));
  EXPECT_LT(after - before, SIZE_T(16) << 20);
}

}  // namespace
}  // namespace corvane::test

// The ZipArchive tests that take minutes and gigabytes of disk.
// Label: long (a 5 GB file streamed in and out; CORVANE_LONG=1 ./dev test)
// Time-out: 3600 s
#include <windows.h>
// after windows.h
#include <psapi.h>

#include <cstdio>
#include <string>

#include "archive/com/zip_fixture.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

class ZipArchiveLongTest : public ZipArchiveTest {};

SIZE_T PeakPrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakPagefileUsage;
}

// A file of 5 GiB and a little more (sparse: zeros), added and extracted
// again. Long and heavy on the disk: labelled long, so out of the default
// run (CORVANE_LONG=1 ./dev test ZipArchiveLong runs it).
TEST_F(ZipArchiveLongTest, FiveGigabyteFileStreamsWithBoundedMemory) {
  const uint64_t size = (5ull << 30) + 12345;
  const std::wstring input = Path(L"big.bin");
  {
    const UniqueHandle file(
        CreateFileW(input.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
  }
  const SIZE_T before = PeakPrivateBytes();
  const std::wstring archive = Path(L"big.zip");
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Create", {archive.c_str()}).hr);
  const CallResult added = Method(zip_.get(), L"AddFile", {input.c_str(), L"big.bin", 1});
  ASSERT_EQ(S_OK, added.hr) << added.description;
  ASSERT_EQ(S_OK, Method(zip_.get(), L"Close").hr);
  const SIZE_T afterAdd = PeakPrivateBytes();
  DeleteFileW(input.c_str());
  Open(archive);
  const CallResult entry = Get(zip_.get(), L"Item", {1});
  EXPECT_EQ(double(size), V_R8(Get(V_DISPATCH(entry.value.get()), L"Size").value.get()));
  Put(zip_.get(), L"MaxRatio", {0});  // zeros shrink more than 1000 to 1
  const CallResult extracted = Method(zip_.get(), L"ExtractAll", {Path(L"out").c_str()});
  ASSERT_EQ(S_OK, extracted.hr) << extracted.description;
  const SIZE_T afterExtract = PeakPrivateBytes();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(Path(L"out\\big.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(size, (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  std::printf(
      "peak private bytes: %lu KiB before, %lu KiB after adding, %lu KiB after extracting\n",
      static_cast<unsigned long>(before / 1024), static_cast<unsigned long>(afterAdd / 1024),
      static_cast<unsigned long>(afterExtract / 1024));
  EXPECT_LT(afterExtract - before, SIZE_T(64) << 20);
}

}  // namespace
}  // namespace corvane::test

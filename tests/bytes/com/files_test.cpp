// SaveAs, ReadFrom and HexString.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include <cstdio>
#include <string>

#include "bytes/com/bytes_helpers.h"
#include "support/file_tree.h"
#include "support/raw_file.h"

namespace corvane::test {
namespace {

class Files : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    dir_ = std::wstring(temp) + L"corvane-bytes-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount());
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
  }
  void TearDown() override {
    RemoveTree(dir_);
    ComTest::TearDown();
  }
  std::wstring Path(const wchar_t* name) const { return dir_ + L"\\" + name; }

  // A described system error from the ByteArray class.
  static void ExpectSystemError(const CallResult& r, DWORD code) {
    ExpectError(r, HRESULT_FROM_WIN32(code), SystemMessage(code));
  }

  std::wstring dir_;
};

std::string AllByteValues() {
  std::string bytes(256, '\0');
  for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
  return bytes;
}

TEST_F(Files, SaveAsThenReadFromGivesTheSameBytes) {
  const std::string contents[] = {AllByteValues(), "x", std::string(100000, '\xA5')};
  const wchar_t* names[] = {L"all.bin", L"one byte.txt", L"caf\u00e9.bin"};
  for (int i = 0; i < 3; ++i) {
    const std::wstring path = Path(names[i]);
    ComPtr<IDispatch> source = ByteArrayWith(contents[i]);
    ASSERT_EQ(Method(source.get(), L"SaveAs", {path.c_str()}).hr, S_OK);
    EXPECT_EQ(ReadRaw(path), contents[i]);  // under its own name, nothing added
    ComPtr<IDispatch> target = ByteArrayWith("old");
    ASSERT_EQ(Method(target.get(), L"ReadFrom", {path.c_str()}).hr, S_OK);
    EXPECT_EQ(DataOf(target.get()), contents[i]);
  }
}

TEST_F(Files, SaveAsWithoutDataTouchesNoFileAndEmptyArrayEmptiesIt) {
  const std::wstring kept = Path(L"kept.bin"), absent = Path(L"absent.bin");
  ASSERT_TRUE(WriteRaw(kept, "contents"));
  ComPtr<IDispatch> none = CreateRegisteredByteArray();
  EXPECT_EQ(Method(none.get(), L"SaveAs", {kept.c_str()}).hr, S_OK);
  EXPECT_EQ(Method(none.get(), L"SaveAs", {absent.c_str()}).hr, S_OK);
  EXPECT_EQ(ReadRaw(kept), "contents");
  EXPECT_EQ(ReadRaw(absent, kNoData), kNoData);

  ComPtr<IDispatch> empty = ByteArrayWith("");
  EXPECT_EQ(Method(empty.get(), L"SaveAs", {kept.c_str()}).hr, S_OK);
  EXPECT_EQ(Method(empty.get(), L"SaveAs", {absent.c_str()}).hr, S_OK);
  EXPECT_EQ(ReadRaw(kept), "");
  EXPECT_EQ(ReadRaw(absent), "");
}

TEST_F(Files, ReadFromLengths) {
  const std::wstring path = Path(L"ten.bin");
  ASSERT_TRUE(WriteRaw(path, "0123456789"));
  const struct {
    std::initializer_list<Arg> length;  // empty: omitted
    std::string expected;
  } cases[] = {
      {{4}, "0123"},        {{1}, "0"},          {{9}, "012345678"},   {{10}, "0123456789"},
      {{11}, "0123456789"}, {{0}, "0123456789"}, {{-1}, "0123456789"}, {{}, "0123456789"},
  };
  for (const auto& c : cases) {
    ComPtr<IDispatch> object = CreateRegisteredByteArray();
    CallResult r = c.length.size()
                       ? Method(object.get(), L"ReadFrom", {path.c_str(), *c.length.begin()})
                       : Method(object.get(), L"ReadFrom", {path.c_str()});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(DataOf(object.get()), c.expected);
    EXPECT_EQ(LongOf(Get(object.get(), L"Length")), static_cast<LONG>(c.expected.size()));
  }
}

TEST_F(Files, ReadFromAnEmptyFileGivesAZeroLengthArray) {
  const std::wstring path = Path(L"empty.bin");
  ASSERT_TRUE(WriteRaw(path, ""));
  ComPtr<IDispatch> object = ByteArrayWith("old");
  ASSERT_EQ(Method(object.get(), L"ReadFrom", {path.c_str(), 5}).hr, S_OK);
  EXPECT_EQ(LongOf(Get(object.get(), L"Length")), 0);
  EXPECT_EQ(DataOf(object.get()), "");
  CallResult hex = Get(object.get(), L"HexString");
  ASSERT_EQ(hex.hr, S_OK);
  ASSERT_EQ(V_VT(hex.value.get()), VT_BSTR);
  EXPECT_NE(V_BSTR(hex.value.get()), nullptr);
  EXPECT_EQ(Bstr(hex.value.get()), L"");
}

TEST_F(Files, FailuresAreDescribedSystemErrors) {
  const std::wstring missing = Path(L"missing.bin");
  const std::wstring noFolder = Path(L"no-folder\\file.bin");
  const struct {
    const wchar_t* member;
    std::wstring path;
    DWORD code;
  } cases[] = {
      {L"ReadFrom", missing, ERROR_FILE_NOT_FOUND},
      {L"ReadFrom", noFolder, ERROR_PATH_NOT_FOUND},
      {L"SaveAs", noFolder, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    ComPtr<IDispatch> object = ByteArrayWith("data");
    ExpectSystemError(Method(object.get(), c.member, {c.path.c_str()}), c.code);
    // A failed read leaves no data; a failed save leaves the object alone.
    EXPECT_EQ(DataOf(object.get()), std::wstring(c.member) == L"ReadFrom" ? kNoData : "data");
  }
  // A file held open without sharing.
  const std::wstring locked = Path(L"locked.bin");
  ASSERT_TRUE(WriteRaw(locked, "abc"));
  UniqueHandle holder(CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  ComPtr<IDispatch> object = ByteArrayWith("data");
  ExpectSystemError(Method(object.get(), L"SaveAs", {locked.c_str()}), ERROR_SHARING_VIOLATION);
  ExpectSystemError(Method(object.get(), L"ReadFrom", {locked.c_str()}), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(DataOf(object.get()), kNoData);
  holder.reset();
  EXPECT_EQ(ReadRaw(locked), "abc");
}

TEST_F(Files, NullFileNamesAreRefused) {
  ComPtr<IByteArray> direct = Direct(ByteArrayWith("data").get());
  ASSERT_TRUE(direct);
  for (int read = 0; read < 2; ++read) {
    const HRESULT hr = read ? direct->ReadFrom(nullptr, 0) : direct->SaveAs(nullptr);
    EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
    EXPECT_TRUE(FAILED(hr));
    ErrorInfoText info = TakeErrorInfo();
    EXPECT_EQ(info.description, SystemMessage(HRESULT_CODE(hr)));
    EXPECT_EQ(info.source, L"Corvane.ByteArray");
  }
}

// Files of 2 GiB and more, sparse where the file system allows it: a short
// Length reads their beginning; a count of 2^31 bytes or more is refused,
// whatever the low 32 bits of the size say.
TEST_F(Files, ReadFromLargeFiles) {
  const std::string header = "HEADER";
  const LONGLONG sizes[] = {0x80000000LL, 0xFFFFFFFFLL, 0x100000000LL, 0x100000003LL,
                            0x140000000LL};
  for (const LONGLONG size : sizes) {
    SCOPED_TRACE(testing::Message() << "size 0x" << std::hex << size);
    const std::wstring path = Path(L"large.bin");
    ASSERT_TRUE(WriteRaw(path, header));
    bool extended = false;
    {
      const UniqueHandle file(
          CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(file);
      LARGE_INTEGER end;
      end.QuadPart = size;
      extended = SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
    }
    if (!extended) GTEST_SKIP() << "the temporary folder cannot hold a file this large";
    const struct {
      std::initializer_list<Arg> length;  // empty: omitted
      std::string expected;               // kNoData: refused as too large
    } cases[] = {
        {{4}, "HEAD"}, {{6}, header}, {{1}, "H"}, {{}, kNoData}, {{0}, kNoData}, {{-1}, kNoData},
    };
    for (const auto& c : cases) {
      ComPtr<IDispatch> object = ByteArrayWith("data");
      CallResult r = c.length.size()
                         ? Method(object.get(), L"ReadFrom", {path.c_str(), *c.length.begin()})
                         : Method(object.get(), L"ReadFrom", {path.c_str()});
      if (c.expected == kNoData) {
        ExpectSystemError(r, ERROR_FILE_TOO_LARGE);
      } else {
        EXPECT_EQ(r.hr, S_OK);
      }
      EXPECT_EQ(DataOf(object.get()), c.expected);
    }
  }
}

TEST_F(Files, HexString) {
  std::wstring allHex;
  for (int b = 0; b < 256; ++b) {
    wchar_t pair[3];
    swprintf(pair, 3, L"%02X", b);
    allHex += pair;
  }
  const struct {
    std::string bytes;
    std::wstring hex;
  } cases[] = {
      {AllByteValues(), allHex},
      {std::string("\x00\x1F\xA0\xFF", 4), L"001FA0FF"},
      {"", L""},
  };
  for (const auto& c : cases) {
    CallResult r = Get(ByteArrayWith(c.bytes).get(), L"HexString");
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(Bstr(r.value.get()), c.hex);
  }
  // Without data: no string at all.
  ComPtr<IByteArray> none = Direct(CreateRegisteredByteArray().get());
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(none->get_HexString(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(none->get_HexString(nullptr), E_POINTER);
}

}  // namespace
}  // namespace corvane::test

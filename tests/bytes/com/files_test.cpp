// SaveAs, ReadFrom and HexString.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include <cstdio>
#include <string>

#include "bytes/com/bytes_helpers.h"
#include "support/scratch_folder.h"
#include "support/file_tree.h"
#include "support/raw_file.h"

namespace corvane::test {
namespace {

// Files live under the scratch folder through Path; the helpers read files raw and check failures
// as system errors.
class Files : public ScratchFolderTest {
 protected:
  // A missing file reads as kNoData, so a test can tell a file that was never written from an
  // empty one.
  static std::string ReadRaw(const std::wstring& path) { return test::ReadRaw(path, kNoData); }
  static std::string ReadRaw(const std::wstring& path, std::string_view missing) {
    return test::ReadRaw(path, missing);
  }
  // A described system error from the ByteArray class.
  static void ExpectSystemError(const CallResult& r, DWORD code) {
    // Expects the Win32 code wrapped as an HRESULT, such as 0x80070002 for ERROR_FILE_NOT_FOUND,
    // together with the system's own message as the description.
    ExpectError(r, HRESULT_FROM_WIN32(code), SystemMessage(code));
  }
};

// The 256 byte values 0 to 255 in order, including NUL and every byte above 0x7F.
std::string AllByteValues() {
  std::string bytes(256, '\0');
  for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
  return bytes;
}

TEST_F(Files, SaveAsThenReadFromGivesTheSameBytes) {
  const std::string contents[] = {AllByteValues(), "x", std::string(100000, '\xA5')};
  // The space and the non-ASCII letter check that wide file names reach the file system unchanged.
  const wchar_t* names[] = {L"all.bin", L"one byte.txt", L"caf\u00e9.bin"};
  for (int i = 0; i < 3; ++i) {
    const std::wstring path = Path(names[i]);
    ComPtr<IDispatch> source = ByteArrayWith(contents[i]);
    ASSERT_EQ(Method(source.get(), L"SaveAs", {path.c_str()}).hr, S_OK);
    EXPECT_EQ(ReadRaw(path), contents[i]);  // under its own name, nothing added
    // The target starts with "old", so ReadFrom must replace the data, not append to them.
    ComPtr<IDispatch> target = ByteArrayWith("old");
    ASSERT_EQ(Method(target.get(), L"ReadFrom", {path.c_str()}).hr, S_OK);
    EXPECT_EQ(DataOf(target.get()), contents[i]);
  }
}

// An object without data is not the same as a zero-length array. The first writes nothing and
// creates no file; the second empties an existing file and creates a missing one with no bytes.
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
    // An omitted length is left out of the argument list entirely, not passed as Missing.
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
  // Even when 5 bytes are asked for, an empty file gives a zero-length array rather than no data.
  ASSERT_EQ(Method(object.get(), L"ReadFrom", {path.c_str(), 5}).hr, S_OK);
  EXPECT_EQ(LongOf(Get(object.get(), L"Length")), 0);
  EXPECT_EQ(DataOf(object.get()), "");
  CallResult hex = Get(object.get(), L"HexString");
  ASSERT_EQ(hex.hr, S_OK);
  ASSERT_EQ(V_VT(hex.value.get()), VT_BSTR);
  // The empty array's HexString is a real, non-null empty BSTR; an object without data gives null
  // instead, as the HexString test shows.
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
  // Share mode 0 refuses every other open, so SaveAs and ReadFrom both fail with a sharing
  // violation.
  UniqueHandle holder(CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  ComPtr<IDispatch> object = ByteArrayWith("data");
  ExpectSystemError(Method(object.get(), L"SaveAs", {locked.c_str()}), ERROR_SHARING_VIOLATION);
  ExpectSystemError(Method(object.get(), L"ReadFrom", {locked.c_str()}), ERROR_SHARING_VIOLATION);
  // The failed SaveAs kept "data", but the failed ReadFrom after it leaves no data.
  EXPECT_EQ(DataOf(object.get()), kNoData);
  holder.reset();
  // Once the handle is closed, the file still holds "abc", so the refused SaveAs wrote nothing.
  EXPECT_EQ(ReadRaw(locked), "abc");
}

// A null BSTR is refused with a failing Win32-facility HRESULT, and the error info set by the call
// names the ByteArray class and gives the system message for that code.
TEST_F(Files, NullFileNamesAreRefused) {
  ComPtr<IByteArray> direct = Direct(ByteArrayWith("data").get());
  ASSERT_TRUE(direct);
  for (int read = 0; read < 2; ++read) {
    // read 0 calls SaveAs and read 1 calls ReadFrom with a length of 0.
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
  // 0x100000000 has low 32 bits of zero and 0x100000003 has low 32 bits of 3, yet reading the
  // whole file must still be refused rather than give 0 or 3 bytes.
  const LONGLONG sizes[] = {0x80000000LL, 0xFFFFFFFFLL, 0x100000000LL, 0x100000003LL,
                            0x140000000LL};
  for (const LONGLONG size : sizes) {
    SCOPED_TRACE(testing::Message() << "size 0x" << std::hex << size);
    const std::wstring path = Path(L"large.bin");
    // WriteRaw rewrites the six-byte header on each pass, and the block below extends the same
    // file to size without touching the header.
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
    // If the file cannot be extended, the test is skipped rather than failed.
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
    // A count of 3 holds two upper-case digits and the NUL: 0 gives "00" and 255 gives "FF".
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
  // A non-null value set in advance, so the check proves that get_HexString writes null rather
  // than leaving the variable alone.
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(none->get_HexString(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(none->get_HexString(nullptr), E_POINTER);
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// Currency counts ten-thousandths: Currency(3) stores 30000, and Currency(2, 5000) is 2.5.
Arg Currency(LONGLONG whole, LONGLONG tenThousandths = 0) {
  Arg a;
  V_VT(&a.v) = VT_CY;
  V_CY(&a.v).int64 = whole * 10000 + tenThousandths;
  return a;
}

// ReadFrom's third argument: a part from any 1-based position; at or past
// the end zero bytes (a zero-length array), not an error.
TEST_F(Files, ReadFromAStartPosition) {
  const std::wstring path = Path(L"digits.txt");
  WriteRaw(path, "0123456789");
  const struct {
    Arg length, start;
    std::string expected;
  } cases[] = {
      {Arg(4), Arg(3), "2345"},       {Arg(0), Arg(8), "789"},
      {Arg::Missing(), Arg(10), "9"}, {Arg(-1), Arg(9.0), "89"},
      {Arg(100), Arg(9), "89"},       {Arg(4), Arg(11), ""},
      {Arg(4), Arg(1e10), ""},        {Arg(4), Arg(0), "0123"},
      {Arg(4), Arg(-5), "0123"},      {Arg(4), Currency(3), "2345"},
      {Arg(2), Arg(L"5"), "45"},      {Arg(3), Arg(), "012"},  // Empty: from the start
  };
  for (const auto& c : cases) {
    ComPtr<IDispatch> object = ByteArrayWith("old");
    CallResult r = Method(object.get(), L"ReadFrom", {path.c_str(), c.length, c.start});
    EXPECT_EQ(r.hr, S_OK) << c.expected;
    EXPECT_EQ(DataOf(object.get()), c.expected);
  }
  // Positions that are no whole number are refused, and the data are gone
  // as after every failed ReadFrom.
  for (const Arg& start : {Arg(2.5), Currency(2, 5000), Arg(L"abc")}) {
    ComPtr<IDispatch> object = ByteArrayWith("old");
    ExpectError(Method(object.get(), L"ReadFrom", {path.c_str(), 2, start}), E_INVALIDARG,
                L"Start must be a whole number: the 1-based position of the first byte to read.");
    EXPECT_EQ(DataOf(object.get()), kNoData);
  }
  // Early bound: the new slot, and the first interface's slot unchanged.
  ComPtr<IDispatch> object = CreateRegisteredByteArray();
  ComPtr<IByteArray3> third;
  ASSERT_EQ(object->QueryInterface(IID_IByteArray3, third.put_void()), S_OK);
  UniqueBstr name(SysAllocString(path.c_str()));
  // The IByteArray3 slot takes the start as a variant: 1-based 7 with length 2 gives "67". The
  // original ReadFrom on the first interface still reads from the beginning.
  EXPECT_EQ(third->ReadFromStart(name.get(), 2, Arg(7).v), S_OK);
  EXPECT_EQ(DataOf(object.get()), "67");
  EXPECT_EQ(Direct(object.get())->ReadFrom(name.get(), 2), S_OK);
  EXPECT_EQ(DataOf(object.get()), "01");
}

// A part past 4 GiB of a sparse file, its position given as a Double and as
// a Currency; the file is larger than a 32-bit address space.
TEST_F(Files, ReadFromPastFourGiB) {
  const std::wstring path = Path(L"sparse.bin");
  // The 1-based position double(marker) is 0-based marker - 1, so the 6 bytes read there are a
  // zero, "MARK" and the zero after it.
  const LONGLONG marker = 0x100000000LL + 5;  // 0-based
  {
    UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.valid());
    LARGE_INTEGER at;
    at.QuadPart = marker;
    DWORD written = 0;
    // If the file cannot seek past 4 GiB or write there, the test is skipped.
    if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) ||
        !WriteFile(file.get(), "MARK", 4, &written, nullptr)) {
      GTEST_SKIP() << "the temporary folder cannot hold a file this large";
    }
    // Extends the file to 5 GiB; the bytes after "MARK" are never written and read as zeros.
    at.QuadPart = 0x140000000LL;
    ASSERT_TRUE(SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
  }
  ComPtr<IDispatch> object = CreateRegisteredByteArray();
  EXPECT_EQ(Method(object.get(), L"ReadFrom", {path.c_str(), 6, Arg(double(marker))}).hr, S_OK);
  EXPECT_EQ(DataOf(object.get()), std::string("\0MARK\0", 6));
  // 1-based marker + 2 is 0-based marker + 1, the "A" of "MARK", so 2 bytes give "AR".
  EXPECT_EQ(Method(object.get(), L"ReadFrom", {path.c_str(), 2, Currency(marker + 2)}).hr, S_OK);
  EXPECT_EQ(DataOf(object.get()), "AR");
  // 1-based 0x13FFFFFFE is 0-based 0x13FFFFFFD, which leaves only 3 bytes before the end at
  // 0x140000000, so 9 asked bytes give 3.
  EXPECT_EQ(Method(object.get(), L"ReadFrom", {path.c_str(), 9, Arg(double(0x140000000LL - 2))}).hr,
            S_OK);
  EXPECT_EQ(DataOf(object.get()), std::string(3, '\0'));
  // 1-based 0x140000001 is 0-based 0x140000000, exactly the end, so nothing is read and the call
  // still succeeds.
  EXPECT_EQ(Method(object.get(), L"ReadFrom", {path.c_str(), 9, Arg(double(0x140000001LL))}).hr,
            S_OK);
  EXPECT_EQ(DataOf(object.get()), "");
}

TEST_F(Files, AppendToAddsAtTheEndWhileOthersRead) {
  const std::wstring path = Path(L"log.txt");
  // Without data nothing happens; a zero-length array creates the file.
  ComPtr<IDispatch> none = CreateRegisteredByteArray();
  EXPECT_EQ(Method(none.get(), L"AppendTo", {path.c_str()}).hr, S_OK);
  // An object without data creates no file, so ReadRaw reports kNoData.
  EXPECT_EQ(ReadRaw(path), kNoData);
  EXPECT_EQ(Method(ByteArrayWith("").get(), L"AppendTo", {path.c_str()}).hr, S_OK);
  EXPECT_EQ(ReadRaw(path), "");
  // A reader holds the file open, sharing reading and writing, and sees it
  // grow.
  UniqueHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader.valid());
  // The reader shares writing, so both appends succeed while it is open, and it sees both lines
  // from the start of the file.
  EXPECT_EQ(Method(ByteArrayWith("one\n").get(), L"AppendTo", {path.c_str()}).hr, S_OK);
  EXPECT_EQ(Method(ByteArrayWith("two\n").get(), L"AppendTo", {path.c_str()}).hr, S_OK);
  char seen[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(reader.get(), seen, sizeof seen, &read, nullptr));
  EXPECT_EQ(std::string(seen, read), "one\ntwo\n");
  // A file that another program holds without sharing writing: the system's
  // sharing violation, and the file stays as it was.
  UniqueHandle locked(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // This handle shares only reading, so AppendTo cannot open the file for writing.
  ASSERT_TRUE(locked.valid());
  ExpectSystemError(Method(ByteArrayWith("three\n").get(), L"AppendTo", {path.c_str()}),
                    ERROR_SHARING_VIOLATION);
  locked.reset();
  reader.reset();
  // Both handles are closed first; the refused "three\n" was not written.
  EXPECT_EQ(ReadRaw(path), "one\ntwo\n");
  ExpectSystemError(Method(ByteArrayWith("x").get(), L"AppendTo", {Path(L"no\\such.txt").c_str()}),
                    ERROR_PATH_NOT_FOUND);
}

// The digests and HMACs of a file, read in steps of 1 MiB, equal those of
// the same bytes in memory, for every algorithm.
TEST_F(Files, FileDigestsEqualTheDigestsOfTheSameBytes) {
  // 3 MiB plus 5 bytes: with 1 MiB reads, the file gives three full steps and a 5-byte tail.
  std::string bytes(3 * 1024 * 1024 + 5, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 7);
  const std::wstring path = Path(L"data.bin");
  WriteRaw(path, bytes);
  ComPtr<IDispatch> memory = ByteArrayWith(bytes);
  // The caller holds unrelated data; the check after the loop shows that FileDigest and FileHMAC
  // never mix them into the result.
  ComPtr<IDispatch> caller = ByteArrayWith("unused");
  for (const wchar_t* algorithm :
       {L"MD5", L"SHA-1", L"SHA-256", L"SHA-384", L"SHA-512", L"CRC-32", L"Adler-32"}) {
    SCOPED_TRACE(testing::Message() << std::string(algorithm, algorithm + wcslen(algorithm)));
    CallResult expected = Method(memory.get(), L"Digest", {algorithm});
    CallResult got = Method(caller.get(), L"FileDigest", {path.c_str(), algorithm});
    ASSERT_EQ(got.hr, S_OK);
    EXPECT_EQ(DataOf(ObjectOf(got).get()), DataOf(ObjectOf(expected).get()));
    // The condition selects the algorithms with no "SHA" in the name and no leading M, which are
    // CRC-32 and Adler-32; FileHMAC refuses both, just as HMAC does.
    if (std::wstring(algorithm).find(L"SHA") == std::wstring::npos && algorithm[0] != L'M') {
      ExpectError(
          Method(caller.get(), L"FileHMAC", {path.c_str(), algorithm, L"k"}), E_INVALIDARG,
          L"HMAC needs one of the hash algorithms MD5, SHA-1, SHA-256, SHA-384 or SHA-512.");
      continue;
    }
    CallResult mac = Method(caller.get(), L"FileHMAC", {path.c_str(), algorithm, L"key"});
    ASSERT_EQ(mac.hr, S_OK);
    EXPECT_EQ(DataOf(ObjectOf(mac).get()),
              DataOf(ObjectOf(Method(memory.get(), L"HMAC", {algorithm, L"key"})).get()));
  }
  // The caller's own data play no part.
  EXPECT_EQ(DataOf(caller.get()), "unused");
  ExpectSystemError(Method(caller.get(), L"FileDigest", {Path(L"missing").c_str(), L"MD5"}),
                    ERROR_FILE_NOT_FOUND);
  // An unknown algorithm gives the same message as Digest does, even though the file exists.
  ExpectError(Method(caller.get(), L"FileDigest", {path.c_str(), L"SHA-3"}), E_INVALIDARG,
              L"Unknown digest algorithm. Known are MD5, SHA-1, SHA-256, SHA-384, SHA-512, CRC-32 "
              L"and Adler-32.");
}

}  // namespace
}  // namespace corvane::test

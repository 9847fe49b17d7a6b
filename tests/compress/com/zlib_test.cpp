// The ZLib object through late binding, as script hosts call it. zlib's own
// compress2 and uncompress serve as the reference for the streams.
#include <windows.h>
// after windows.h
#include <psapi.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Corvane.h"
#include "compress/zlib.h"
#include "compress/zlibconvert.h"
#include "frame/errors.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

Arg BytesArg(const std::string& bytes) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) {
    void* p = nullptr;
    SafeArrayAccessData(a, &p);
    std::memcpy(p, bytes.data(), bytes.size());
    SafeArrayUnaccessData(a);
  }
  return Arg::Array(a);
}

std::string Deflated(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                      reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                      level),
            Z_OK);
  out.resize(size);
  return out;
}

std::string Inflated(const std::string& stream, size_t expectedSize) {
  std::string out(expectedSize + 1, '\0');
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(
      uncompress(reinterpret_cast<Bytef*>(&out[0]), &size,
                 reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size())),
      Z_OK);
  out.resize(size);
  return out;
}

// The bytes that a BSTR stores.
std::string StringBytes(const VARIANT* v) {
  if (V_VT(v) != VT_BSTR) return "<not a string>";
  return std::string(reinterpret_cast<const char*>(V_BSTR(v)), SysStringByteLen(V_BSTR(v)));
}

std::wstring AnsiDecoded(const std::string& bytes) {
  std::wstring out(bytes.size(), L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                    &out[0], static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Every byte value, then text that compresses well.
std::string SampleData() {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  for (int i = 0; i < 300; ++i) data += "line " + std::to_string(i * 7919 % 1000) + " of text\n";
  return data;
}

class ZLibTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    zl_ = CreateObject(L"Corvane.ZLib");
    ASSERT_TRUE(zl_);
  }
  // The bytes of any of the four result forms (string form: ANSI bytes).
  std::string ResultBytes(const VARIANT* v, int outputType) {
    switch (outputType) {
      case 0:
        EXPECT_EQ(V_VT(v), VT_ARRAY | VT_UI1);
        return BytesOf(v);
      case 1: {
        EXPECT_EQ(V_VT(v), VT_DISPATCH);
        if (V_VT(v) != VT_DISPATCH) return "<not an object>";
        CallResult bytes = Get(V_DISPATCH(v), L"ByteArray");
        EXPECT_EQ(bytes.hr, S_OK);
        return BytesOf(bytes.value.get());
      }
      case 3:
        return StringBytes(v);
      default:
        ADD_FAILURE() << "no byte view for output type " << outputType;
        return "";
    }
  }
  void ExpectError(const CallResult& r, unsigned code, const std::wstring& description) {
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.scode, static_cast<HRESULT>(code)) << std::hex << r.scode;
    EXPECT_EQ(r.description, description);
    EXPECT_EQ(r.source, L"Corvane.ZLib");
  }
  ComPtr<IDispatch> zl_;
};

TEST_F(ZLibTest, RoundTripsInEveryOutputForm) {
  const std::string data = SampleData();
  for (int compressForm : {0, 1, 3}) {
    SCOPED_TRACE(compressForm);
    CallResult packed = Method(zl_.get(), L"Compress", {BytesArg(data), -1, compressForm});
    ASSERT_EQ(packed.hr, S_OK);
    const std::string stream = ResultBytes(packed.value.get(), compressForm);
    EXPECT_EQ(stream, Deflated(data));
    for (int form : {0, 1, 3}) {
      SCOPED_TRACE(form);
      CallResult unpacked = Method(zl_.get(), L"UnCompress", {BytesArg(stream), form});
      ASSERT_EQ(unpacked.hr, S_OK);
      EXPECT_EQ(ResultBytes(unpacked.value.get(), form), data);
    }
  }
  // The string form decodes the bytes with the ANSI code page.
  CallResult packed = Method(zl_.get(), L"Compress", {BytesArg(data), -1, 2});
  ASSERT_EQ(packed.hr, S_OK);
  EXPECT_EQ(Bstr(packed.value.get()), AnsiDecoded(Deflated(data)));
  CallResult text = Method(zl_.get(), L"UnCompress", {BytesArg(Deflated(data)), 2});
  ASSERT_EQ(text.hr, S_OK);
  EXPECT_EQ(Bstr(text.value.get()), AnsiDecoded(data));
  EXPECT_EQ(Bstr(text.value.get()).size(), data.size());  // one character per byte
  // Bytes after the end of the stream are ignored.
  CallResult trailing = Method(zl_.get(), L"UnCompress", {BytesArg(Deflated(data) + "xyz"), 0});
  ASSERT_EQ(trailing.hr, S_OK);
  EXPECT_EQ(BytesOf(trailing.value.get()), data);
}

TEST_F(ZLibTest, DefaultsGiveAByteArrayObjectAtTheDefaultLevel) {
  const std::string data = SampleData();
  CallResult packed = Method(zl_.get(), L"Compress", {BytesArg(data)});
  ASSERT_EQ(packed.hr, S_OK);
  ASSERT_EQ(V_VT(packed.value.get()), VT_DISPATCH);
  IDispatch* object = V_DISPATCH(packed.value.get());
  EXPECT_EQ(ResultBytes(packed.value.get(), 1), Deflated(data, Z_DEFAULT_COMPRESSION));
  CallResult codePage = Get(object, L"CodePage");
  EXPECT_EQ(V_I4(codePage.value.get()), 0);  // a new ByteArray's initial state
  // The object handed back whole is no byte array: nothing is done.
  CallResult again = Method(zl_.get(), L"UnCompress", {Arg(object)});
  EXPECT_EQ(again.hr, S_OK);
  EXPECT_EQ(V_VT(again.value.get()), VT_EMPTY);
  CallResult unpacked = Method(zl_.get(), L"UnCompress", {BytesArg(Deflated(data))});
  ASSERT_EQ(unpacked.hr, S_OK);
  EXPECT_EQ(ResultBytes(unpacked.value.get(), 1), data);
}

TEST_F(ZLibTest, LevelsGoToZLibUnchanged) {
  const std::string data = SampleData();
  for (int level : {-1, 0, 1, 5, 9}) {
    SCOPED_TRACE(level);
    CallResult packed = Method(zl_.get(), L"Compress", {BytesArg(data), level, 0});
    ASSERT_EQ(packed.hr, S_OK);
    EXPECT_EQ(BytesOf(packed.value.get()), Deflated(data, level));
  }
  EXPECT_GT(BytesOf(Method(zl_.get(), L"Compress", {BytesArg(data), 0, 0}).value.get()).size(),
            data.size());  // stored, not compressed
  for (int level : {10, -2, 100}) {
    SCOPED_TRACE(level);
    ExpectError(Method(zl_.get(), L"Compress", {BytesArg(data), level, 0}), 0x8007FFFE,
                L"Unknown error.");
  }
  // The level does not matter when decompressing.
  VARIANT dest;
  VariantInit(&dest);
  EXPECT_EQ(Method(zl_.get(), L"Convert", {BytesArg(Deflated(data)), 0, 77, 0, Arg::Ref(&dest)}).hr,
            S_OK);
  EXPECT_EQ(BytesOf(&dest), data);
  VariantClear(&dest);
}

TEST_F(ZLibTest, StringSourceBecomesAnsiBytes) {
  struct Case {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"Hello", "Hello"},
      {L"\u20ac\u00e9", "\x80\xe9"},                       // in code page 1252
      {L"a\u4e00b\u0416", "a%b%"},                         // no equivalent: "%"
      {std::wstring(L"x\0y", 3), std::string("x\0y", 3)},  // NUL characters count
      {L"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Arg text;
    V_VT(&text.v) = VT_BSTR;
    V_BSTR(&text.v) = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
    CallResult packed = Method(zl_.get(), L"Compress", {text, 9, 0});
    ASSERT_EQ(packed.hr, S_OK);
    EXPECT_EQ(Inflated(BytesOf(packed.value.get()), c.bytes.size()), c.bytes);
    // A stream held in a string: its characters are its bytes in code page 1252.
    const std::wstring chars = AnsiDecoded(Deflated(c.bytes));
    Arg held;
    V_VT(&held.v) = VT_BSTR;
    V_BSTR(&held.v) = SysAllocStringLen(chars.data(), static_cast<UINT>(chars.size()));
    CallResult unpacked = Method(zl_.get(), L"UnCompress", {held, 0});
    ASSERT_EQ(unpacked.hr, S_OK);
    EXPECT_EQ(BytesOf(unpacked.value.get()), c.bytes);
  }
  // A string that holds no stream fails as bytes would.
  ExpectError(Method(zl_.get(), L"UnCompress", {L"plain words", 0}), 0x8003FFFD,
              L"ZLib data error.");
}

TEST_F(ZLibTest, EmptyInput) {
  CallResult packed = Method(zl_.get(), L"Compress", {BytesArg(""), -1, 0});
  ASSERT_EQ(packed.hr, S_OK);
  const std::string stream = BytesOf(packed.value.get());
  EXPECT_EQ(stream, Deflated(""));
  EXPECT_EQ(Inflated(stream, 0), "");
  for (int form : {0, 1, 3}) {
    CallResult unpacked = Method(zl_.get(), L"UnCompress", {BytesArg(stream), form});
    ASSERT_EQ(unpacked.hr, S_OK);
    EXPECT_EQ(ResultBytes(unpacked.value.get(), form), "");
  }
  CallResult text = Method(zl_.get(), L"UnCompress", {BytesArg(stream), 2});
  ASSERT_EQ(V_VT(text.value.get()), VT_BSTR);
  EXPECT_EQ(Bstr(text.value.get()), L"");
  ExpectError(Method(zl_.get(), L"UnCompress", {BytesArg(""), 0}), 0x8003FFFB,
              L"ZLib buffer error.");
  ExpectError(Method(zl_.get(), L"UnCompress", {L"", 0}), 0x8003FFFB, L"ZLib buffer error.");
  // A byte array without data counts as zero bytes.
  CallResult none = Method(zl_.get(), L"Compress", {Arg::Array(nullptr), -1, 0});
  ASSERT_EQ(none.hr, S_OK);
  EXPECT_EQ(BytesOf(none.value.get()), Deflated(""));
  ExpectError(Method(zl_.get(), L"UnCompress", {Arg::Array(nullptr), 0}), 0x8003FFFB,
              L"ZLib buffer error.");
}

TEST_F(ZLibTest, BrokenStreams) {
  const std::string data = SampleData();
  const std::string stream = Deflated(data);
  std::string badCheck = stream;
  badCheck[badCheck.size() - 1] ^= 1;  // Adler-32 check value
  std::string badHeader = stream;
  badHeader[1] ^= 1;  // header check bits
  struct Case {
    std::string input;
    unsigned code;
    const wchar_t* message;
  } cases[] = {
      {"no zlib stream here", 0x8003FFFD, L"ZLib data error."},
      {badCheck, 0x8003FFFD, L"ZLib data error."},
      {badHeader, 0x8003FFFD, L"ZLib data error."},
      {stream.substr(0, 1), 0x8003FFFB, L"ZLib buffer error."},
      {stream.substr(0, stream.size() / 2), 0x8003FFFB, L"ZLib buffer error."},
      {stream.substr(0, stream.size() - 1), 0x8003FFFB, L"ZLib buffer error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    ExpectError(Method(zl_.get(), L"UnCompress", {BytesArg(c.input), 0}), c.code, c.message);
  }
  // A stream made with a preset dictionary: zlib's code 2, a system error.
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  const char dictionary[] = "line of text";
  deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary), sizeof dictionary - 1);
  std::string withDict(1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>("line of text, line of text"));
  z.avail_in = 26;
  z.next_out = reinterpret_cast<Bytef*>(&withDict[0]);
  z.avail_out = static_cast<uInt>(withDict.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  withDict.resize(z.total_out);
  deflateEnd(&z);
  ExpectError(Method(zl_.get(), L"UnCompress", {BytesArg(withDict), 0}), 0x80070002,
              SystemMessage(2));
}

TEST_F(ZLibTest, ConvertTypeOtherThanCompressDecompresses) {
  const std::string data = SampleData();
  for (int type : {0, 0x20000, 1, 0x10001, -1}) {
    SCOPED_TRACE(type);
    VARIANT dest;
    VariantInit(&dest);
    ASSERT_EQ(
        Method(zl_.get(), L"Convert", {BytesArg(Deflated(data)), type, -1, 0, Arg::Ref(&dest)}).hr,
        S_OK);
    EXPECT_EQ(BytesOf(&dest), data);
    VariantClear(&dest);
  }
  VARIANT dest;
  VariantInit(&dest);
  ASSERT_EQ(Method(zl_.get(), L"Convert", {BytesArg(data), 0x10000, 9, 3, Arg::Ref(&dest)}).hr,
            S_OK);
  EXPECT_EQ(StringBytes(&dest), Deflated(data, 9));
  VariantClear(&dest);
}

TEST_F(ZLibTest, UnknownOutputTypeGivesEmpty) {
  VARIANT dest;
  VariantInit(&dest);
  V_VT(&dest) = VT_BSTR;
  V_BSTR(&dest) = SysAllocString(L"old value");
  EXPECT_EQ(Method(zl_.get(), L"Convert", {BytesArg("abc"), 0x10000, -1, 7, Arg::Ref(&dest)}).hr,
            S_OK);
  EXPECT_EQ(V_VT(&dest), VT_EMPTY);
  for (int form : {7, -1, 4}) {
    CallResult r = Method(zl_.get(), L"Compress", {BytesArg("abc"), -1, form});
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(V_VT(r.value.get()), VT_EMPTY);
  }
  // The conversion still runs and still fails where it must.
  ExpectError(Method(zl_.get(), L"UnCompress", {BytesArg("junk"), 7}), 0x8003FFFD,
              L"ZLib data error.");
}

TEST_F(ZLibTest, OtherSourceTypesDoNothing) {
  ComPtr<IDispatch> byteArray = CreateObject(L"Corvane.ByteArray");
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG number = 5;
  Arg byRefLong;
  V_VT(&byRefLong.v) = VT_BYREF | VT_I4;
  V_I4REF(&byRefLong.v) = &number;
  // Two dimensions, the second empty: the first bound alone would claim
  // bytes that the array does not hold.
  SAFEARRAYBOUND bounds[2] = {{100000, 0}, {0, 0}};
  const Arg sources[] = {Arg::Array(SafeArrayCreate(VT_UI1, 2, bounds)),
                         Arg(),
                         Arg::Null(),
                         Arg(42),
                         Arg(2.5),
                         Arg(true),
                         Arg(byteArray.get()),
                         Arg::Array(variants, VT_VARIANT),
                         byRefLong};
  for (const Arg& source : sources) {
    SCOPED_TRACE(V_VT(&source.v));
    VARIANT dest;
    VariantInit(&dest);
    V_VT(&dest) = VT_I4;
    V_I4(&dest) = 1234;
    EXPECT_EQ(Method(zl_.get(), L"Convert", {source, 0x10000, -1, 0, Arg::Ref(&dest)}).hr, S_OK);
    EXPECT_EQ(V_VT(&dest), VT_I4);  // untouched
    EXPECT_EQ(V_I4(&dest), 1234);
    for (const wchar_t* member : {L"Compress", L"UnCompress"}) {
      CallResult r = Method(zl_.get(), member, {source});
      EXPECT_EQ(r.hr, S_OK);
      EXPECT_EQ(V_VT(r.value.get()), VT_EMPTY);
    }
  }
}

TEST_F(ZLibTest, ReferencesAreFollowed) {
  const std::string data = SampleData();
  Arg array = BytesArg(data);
  VARIANT inner;
  VariantInit(&inner);
  V_VT(&inner) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&inner) = &array.v;
  for (Arg source : {Arg::Ref(&array.v), Arg::Ref(&inner)}) {
    CallResult packed = Method(zl_.get(), L"Compress", {source, -1, 0});
    ASSERT_EQ(packed.hr, S_OK);
    EXPECT_EQ(BytesOf(packed.value.get()), Deflated(data));
  }
  Arg text(L"by reference");
  CallResult packed = Method(zl_.get(), L"Compress", {Arg::Ref(&text.v), -1, 0});
  ASSERT_EQ(packed.hr, S_OK);
  EXPECT_EQ(Inflated(BytesOf(packed.value.get()), 12), "by reference");
  // A reference to itself is not followed forever.
  VARIANT loop;
  V_VT(&loop) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&loop) = &loop;
  CallResult r = Method(zl_.get(), L"Compress", {Arg::Ref(&loop)});
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(V_VT(r.value.get()), VT_EMPTY);
}

TEST_F(ZLibTest, ConvertReplacesTheValueThatDestHeld) {
  const std::string data = SampleData();
  // An object held by dest loses dest's reference.
  ComPtr<IDispatch> old = CreateObject(L"Corvane.ByteArray");
  VARIANT dest;
  VariantInit(&dest);
  V_VT(&dest) = VT_DISPATCH;
  V_DISPATCH(&dest) = old.get();
  old->AddRef();
  auto refs = [&] {
    old->AddRef();
    return old->Release();
  };
  ASSERT_EQ(refs(), 2u);
  ASSERT_EQ(Method(zl_.get(), L"Convert", {BytesArg(data), 0x10000, -1, 1, Arg::Ref(&dest)}).hr,
            S_OK);
  EXPECT_EQ(refs(), 1u);
  EXPECT_EQ(ResultBytes(&dest, 1), Deflated(data));
  // On failure dest keeps what it held.
  ExpectError(Method(zl_.get(), L"Convert", {BytesArg("junk"), 0, -1, 0, Arg::Ref(&dest)}),
              0x8003FFFD, L"ZLib data error.");
  EXPECT_EQ(ResultBytes(&dest, 1), Deflated(data));
  VariantClear(&dest);
  // Source and dest may be the same variable, as in Convert data, ..., data.
  Arg var = BytesArg(data);
  ASSERT_EQ(Method(zl_.get(), L"Convert", {Arg::Ref(&var.v), 0x10000, -1, 0, Arg::Ref(&var.v)}).hr,
            S_OK);
  EXPECT_EQ(BytesOf(&var.v), Deflated(data));
  ASSERT_EQ(Method(zl_.get(), L"Convert", {Arg::Ref(&var.v), 0, -1, 0, Arg::Ref(&var.v)}).hr, S_OK);
  EXPECT_EQ(BytesOf(&var.v), data);
}

// The sizes tried for an input of n bytes: about 3.3 n first, then twice the
// last size plus 256, ending with the first size of at least 1000 n.
uint64_t LastSizeTried(uint64_t n) {
  const uint64_t m = 3 * n + 12;
  uint64_t size = m + m / 10;
  while (size < 1000 * n) size = 2 * size + 256;
  return size;
}

// zeros with a byte every 3000 expand about 500 times; plain zeros about
// 1000 times. Deflate's limit is 1032 to 1, and the last size tried is always
// more than that (about 1690 n at least for large n), so no stream exceeds it
// below the 2^31 - 1 ceiling; the ceiling test below shows that failure.
TEST_F(ZLibTest, LargeExpansionsGrowTheBuffer) {
  std::string sparse(1000000, '\0');
  for (size_t i = 0; i < sparse.size(); i += 3000) sparse[i] = static_cast<char>(i * 7 % 251 + 1);
  const std::string zeros(2000000, '\0');
  for (const std::string* data : {&std::as_const(sparse), &zeros}) {
    const std::string stream = Deflated(*data, 9);
    ASSERT_GE(data->size() / stream.size(), 450u);
    ASSERT_LE(data->size(), LastSizeTried(stream.size()));
    CallResult unpacked = Method(zl_.get(), L"UnCompress", {BytesArg(stream), 0});
    ASSERT_EQ(unpacked.hr, S_OK);
    EXPECT_TRUE(BytesOf(unpacked.value.get()) == *data);
  }
}

// The peak working set: pages actually touched (under Wine the page-file
// figure does not follow commits of a reserved range).
SIZE_T PeakUsage() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
  return counters.PeakWorkingSetSize;
}

// A stream of 64 MB of zeros with the result capped at 8 MB: growth stops at
// the cap, and the peak memory shows that no more was taken.
TEST_F(ZLibTest, BombStopsAtTheCeilingWithBoundedMemory) {
  std::vector<Bytef> chunk(1 << 20, 0);
  std::string stream(1 << 20, '\0');
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  z.next_out = reinterpret_cast<Bytef*>(&stream[0]);
  z.avail_out = static_cast<uInt>(stream.size());
  for (int i = 0; i < 64; ++i) {
    z.next_in = chunk.data();
    z.avail_in = static_cast<uInt>(chunk.size());
    ASSERT_EQ(deflate(&z, i == 63 ? Z_FINISH : Z_NO_FLUSH), i == 63 ? Z_STREAM_END : Z_OK);
  }
  stream.resize(z.total_out);
  deflateEnd(&z);
  const uint64_t ceiling = 8 << 20;
  ASSERT_GT(stream.size() * 1000, ceiling * 4);  // the cap, not the thousandfold, decides

  const SIZE_T before = PeakUsage();
  uint64_t produced = 0;
  EXPECT_EQ(zlibconvert::InflateWithCeiling(reinterpret_cast<const BYTE*>(stream.data()),
                                            static_cast<ULONG>(stream.size()), ceiling, &produced),
            Z_BUF_ERROR);
  const SIZE_T after = PeakUsage();
  ASSERT_GT(before, 0u);
  // Growth commits pages of one reserved range: no more than the cap is used.
  EXPECT_LT(after - before, ceiling + (2 << 20)) << after - before;
  // The measure sees an allocation of that order.
  std::vector<char> touched(3 * ceiling, 1);
  EXPECT_GT(PeakUsage() - before, 2 * ceiling) << touched[ceiling];
  // Under the cap a stream decompresses.
  std::string small(4 << 20, '\0');
  const std::string smallStream = Deflated(small, 9);
  EXPECT_EQ(
      zlibconvert::InflateWithCeiling(reinterpret_cast<const BYTE*>(smallStream.data()),
                                      static_cast<ULONG>(smallStream.size()), ceiling, &produced),
      Z_OK);
  EXPECT_EQ(produced, small.size());
}

TEST_F(ZLibTest, SourceArrayWithoutDataIsUnlockedAgain) {
  SAFEARRAY* empty = nullptr;
  ASSERT_EQ(SafeArrayAllocDescriptor(1, &empty), S_OK);
  empty->cbElements = 1;
  empty->fFeatures = FADF_HAVEVARTYPE;
  empty->rgsabound[0] = {0, 0};
  VARIANT source;
  VariantInit(&source);
  V_VT(&source) = VT_ARRAY | VT_UI1;
  V_ARRAY(&source) = empty;  // a descriptor with no data block
  CallResult r = Method(zl_.get(), L"Compress", {Arg::Ref(&source), -1, 0});
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(empty->cLocks, 0u);
  EXPECT_EQ(SafeArrayDestroyDescriptor(empty), S_OK);
}

TEST_F(ZLibTest, EarlyBoundCallsAndErrorSupport) {
  ComPtr<IZLib> zl;
  ASSERT_EQ(zl_->QueryInterface(IID_IZLib, zl.put_void()), S_OK);
  Arg source = BytesArg("abc");
  EXPECT_EQ(
      zl->Convert(source.v, ctCompressZLib, clDefaultCompression, otVariantByteArray, nullptr),
      E_POINTER);
  EXPECT_EQ(zl->Compress(source.v, clBestSpeed, otVariantByteArray, nullptr), E_POINTER);
  VARIANT result;
  V_VT(&result) = VT_I4;  // an [out] value: not read, not released
  ASSERT_EQ(zl->Compress(source.v, clBestSpeed, otVariantByteArray, &result), S_OK);
  EXPECT_EQ(BytesOf(&result), Deflated("abc", 1));
  VariantClear(&result);
  V_VT(&result) = VT_I4;
  EXPECT_EQ(zl->UnCompress(source.v, otVariantByteArray, &result), LibCode(-3));
  EXPECT_EQ(V_VT(&result), VT_EMPTY);
  ErrorInfoText info = TakeErrorInfo();
  EXPECT_EQ(info.description, L"ZLib data error.");
  EXPECT_EQ(info.source, L"Corvane.ZLib");
  EXPECT_TRUE(IsEqualGUID(info.guid, GUID_NULL));

  // The result mapping, also for the codes that no stream can provoke.
  IZLibInternal* internal = static_cast<IZLibInternal*>(zl.get());
  struct Case {
    LONG code;
    unsigned hr;
    std::wstring message;
  } cases[] = {{-6, 0x8003FFFA, L"ZLib version error."}, {-5, 0x8003FFFB, L"ZLib buffer error."},
               {-4, 0x8003FFFC, L"ZLib memory error."},  {-3, 0x8003FFFD, L"ZLib data error."},
               {-2, 0x8007FFFE, L"Unknown error."},      {8, 0x80070008, SystemMessage(8)},
               {2, 0x80070002, SystemMessage(2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(internal->ReportZLibError(c.code), static_cast<HRESULT>(c.hr));
    ErrorInfoText e = TakeErrorInfo();
    EXPECT_EQ(e.description, c.message);
    EXPECT_EQ(e.source, L"Corvane.ZLib");
  }
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(internal->ReportZLibError(0), S_OK);
  EXPECT_FALSE(TakeErrorInfo().present);
}

}  // namespace
}  // namespace corvane::test

// The ZLib object through late binding, as script hosts call it. Every
// stream it writes is checked by zlib's own uncompress (or inflate, for gzip
// and raw deflate); zlib's compress2 and deflate make the streams it reads.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
// Time-out: 600 s (its bombs expand to gigabytes: over 100 s on a loaded machine)
#include <windows.h>
// after windows.h
#include <psapi.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Corvane.h"
#include "compress/zlibobject.h"
#include "compress/zlibconvert.h"
#include "compress/portable/formats.h"
#include "frame/errors.h"
#include "support/com_support.h"
#include "support/scratch_folder.h"

namespace corvane::test {
namespace {

using formats::Format;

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

// zlib's inflate with the given window bits (15 zlib, 31 gzip, -15 raw) over
// one whole stream; "<zlib N>" for zlib's failure N.
std::string ZInflate(const std::string& stream, int windowBits) {
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) return "<init>";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  char chunk[65536];
  int ret = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    ret = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  } while (ret == Z_OK);
  inflateEnd(&z);
  return ret == Z_STREAM_END ? out : "<zlib " + std::to_string(ret) + ">";
}

// zlib's deflate with the given window bits, and for gzip an optional header
// with the fields a writer may add.
std::string ZDeflateAt(const std::string& data, int windowBits, int level,
                       gz_header* header = nullptr) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  if (header) {
    EXPECT_EQ(deflateSetHeader(&z, header), Z_OK);
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 512, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
std::string ZDeflate(const std::string& data, int windowBits, gz_header* header = nullptr) {
  return ZDeflateAt(data, windowBits, 6, header);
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

std::string Reversed(std::string s) { return std::string(s.rbegin(), s.rend()); }

// Every byte value, then text that compresses well.
std::string SampleData() {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  for (int i = 0; i < 300; ++i) data += "line " + std::to_string(i * 7919 % 1000) + " of text\n";
  return data;
}

class ZLibTest : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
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
  const ClassError ExpectError{L"Corvane.ZLib"};
  ComPtr<IDispatch> zl_;
};

TEST_F(ZLibTest, RoundTripsInEveryOutputForm) {
  const std::string data = SampleData();
  for (int compressForm : {0, 1, 3}) {
    SCOPED_TRACE(compressForm);
    CallResult packed = Method(zl_.get(), L"Compress", {BytesArg(data), -1, compressForm});
    ASSERT_EQ(packed.hr, S_OK);
    const std::string stream = ResultBytes(packed.value.get(), compressForm);
    EXPECT_EQ(Inflated(stream, data.size()), data);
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
  CallResult bytes = Method(zl_.get(), L"Compress", {BytesArg(data), -1, 0});
  EXPECT_EQ(Bstr(packed.value.get()), AnsiDecoded(BytesOf(bytes.value.get())));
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
  EXPECT_EQ(Inflated(ResultBytes(packed.value.get(), 1), data.size()), data);
  // The default level is zlib's default, 6.
  EXPECT_EQ(ResultBytes(packed.value.get(), 1),
            BytesOf(Method(zl_.get(), L"Compress", {BytesArg(data), 6, 0}).value.get()));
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

TEST_F(ZLibTest, LevelsKeepZLibsMeaning) {
  const std::string data = SampleData();
  std::vector<size_t> sizes;
  for (int level = -1; level <= 9; ++level) {
    SCOPED_TRACE(level);
    CallResult packed = Method(zl_.get(), L"Compress", {BytesArg(data), level, 0});
    ASSERT_EQ(packed.hr, S_OK);
    const std::string stream = BytesOf(packed.value.get());
    EXPECT_EQ(Inflated(stream, data.size()), data);
    sizes.push_back(stream.size());
  }
  EXPECT_GT(BytesOf(Method(zl_.get(), L"Compress", {BytesArg(data), 0, 0}).value.get()).size(),
            data.size());  // stored, not compressed
  for (int level : {10, -2, 100}) {
    SCOPED_TRACE(level);
    ExpectError(Method(zl_.get(), L"Compress", {BytesArg(data), level, 0}), 0x8007FFFE,
                L"Unknown error.");
  }
  // The level does not matter when decompressing.
  UniqueVariant dest;
  EXPECT_EQ(
      Method(zl_.get(), L"Convert", {BytesArg(Deflated(data)), 0, 77, 0, Arg::Ref(dest.get())}).hr,
      S_OK);
  EXPECT_EQ(BytesOf(dest.get()), data);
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
  EXPECT_EQ(Inflated(BytesOf(none.value.get()), 0), "");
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
    UniqueVariant dest;
    ASSERT_EQ(
        Method(zl_.get(), L"Convert", {BytesArg(Deflated(data)), type, -1, 0, Arg::Ref(dest.get())})
            .hr,
        S_OK);
    EXPECT_EQ(BytesOf(dest.get()), data);
  }
  UniqueVariant dest;
  ASSERT_EQ(Method(zl_.get(), L"Convert", {BytesArg(data), 0x10000, 9, 3, Arg::Ref(dest.get())}).hr,
            S_OK);
  EXPECT_EQ(Inflated(StringBytes(dest.get()), data.size()), data);
}

TEST_F(ZLibTest, UnknownOutputTypeGivesEmpty) {
  UniqueVariant dest;
  V_VT(dest.get()) = VT_BSTR;
  V_BSTR(dest.get()) = SysAllocString(L"old value");
  EXPECT_EQ(
      Method(zl_.get(), L"Convert", {BytesArg("abc"), 0x10000, -1, 7, Arg::Ref(dest.get())}).hr,
      S_OK);
  EXPECT_EQ(V_VT(dest.get()), VT_EMPTY);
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
    UniqueVariant dest;
    V_VT(dest.get()) = VT_I4;
    V_I4(dest.get()) = 1234;
    EXPECT_EQ(Method(zl_.get(), L"Convert", {source, 0x10000, -1, 0, Arg::Ref(dest.get())}).hr,
              S_OK);
    EXPECT_EQ(V_VT(dest.get()), VT_I4);  // untouched
    EXPECT_EQ(V_I4(dest.get()), 1234);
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
    EXPECT_EQ(Inflated(BytesOf(packed.value.get()), data.size()), data);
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
  UniqueVariant dest;
  V_VT(dest.get()) = VT_DISPATCH;
  V_DISPATCH(dest.get()) = old.get();
  old->AddRef();
  auto refs = [&] {
    old->AddRef();
    return old->Release();
  };
  ASSERT_EQ(refs(), 2u);
  ASSERT_EQ(
      Method(zl_.get(), L"Convert", {BytesArg(data), 0x10000, -1, 1, Arg::Ref(dest.get())}).hr,
      S_OK);
  EXPECT_EQ(refs(), 1u);
  const std::string stream = ResultBytes(dest.get(), 1);
  EXPECT_EQ(Inflated(stream, data.size()), data);
  // On failure dest keeps what it held.
  ExpectError(Method(zl_.get(), L"Convert", {BytesArg("junk"), 0, -1, 0, Arg::Ref(dest.get())}),
              0x8003FFFD, L"ZLib data error.");
  EXPECT_EQ(ResultBytes(dest.get(), 1), stream);
  dest.reset();
  // Source and dest may be the same variable, as in Convert data, ..., data.
  Arg var = BytesArg(data);
  ASSERT_EQ(Method(zl_.get(), L"Convert", {Arg::Ref(&var.v), 0x10000, -1, 0, Arg::Ref(&var.v)}).hr,
            S_OK);
  EXPECT_EQ(Inflated(BytesOf(&var.v), data.size()), data);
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
SIZE_T CurrentUsage() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
  return counters.WorkingSetSize;
}

// A stream of 64 MB of zeros with the result capped at 8 MB: the checking
// pass stops at the cap, and the peak memory shows that it kept no output.
TEST_F(ZLibTest, BombStopsAtTheCeilingWithoutKeepingItsOutput) {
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
  uint64_t size = 0;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(stream.data());
  for (Format format : {Format::kZLib, Format::kAuto}) {
    const zlibconvert::Outcome o = zlibconvert::MeasureWithCeiling(
        bytes, static_cast<ULONG>(stream.size()), format, ceiling, &size);
    EXPECT_EQ(o.failure, zlibconvert::Failure::kTooLarge);
    EXPECT_EQ(o.ZLibCode(), Z_BUF_ERROR);
  }
  const SIZE_T after = PeakUsage();
  ASSERT_GT(before, 0u);
  EXPECT_LT(after - before, 2u << 20) << after - before;
  // The measure sees an allocation of that order.
  std::vector<char> touched(3 * ceiling, 1);
  EXPECT_GT(PeakUsage() - before, 2 * ceiling) << touched[ceiling];
  // Under the cap a stream passes, with its size.
  std::string small(4 << 20, '\0');
  const std::string smallStream = Deflated(small, 9);
  EXPECT_TRUE(zlibconvert::MeasureWithCeiling(reinterpret_cast<const BYTE*>(smallStream.data()),
                                              static_cast<ULONG>(smallStream.size()), Format::kZLib,
                                              ceiling, &size)
                  .ok());
  EXPECT_EQ(size, small.size());
}

// A gzip member of `size` zero bytes, made by zlib a megabyte at a time.
std::string ZerosMember(uint64_t size) {
  std::vector<Bytef> chunk(1 << 20, 0);
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out;
  std::vector<Bytef> room(1 << 16);
  for (uint64_t left = size;;) {
    const uInt step = static_cast<uInt>(std::min<uint64_t>(left, chunk.size()));
    left -= step;
    z.next_in = chunk.data();
    z.avail_in = step;
    int ret = Z_OK;
    do {
      z.next_out = room.data();
      z.avail_out = static_cast<uInt>(room.size());
      ret = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(room.data()), room.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (left == 0) {
      EXPECT_EQ(ret, Z_STREAM_END);
      break;
    }
  }
  deflateEnd(&z);
  return out;
}

// Streams whose fields or expansion promise more than the limit allows fail
// before they take memory: the peak working set above the process before
// the call stays below 64 MB. A 1 MB member that states 10^9 bytes as its
// length, and three members of 1 GiB of zeros (3 GiB, above the 2^31 - 1
// limit, from 3 MB).
TEST_F(ZLibTest, ForgedLengthsAndBombsFailWithoutTakingMemory) {
  std::string noise(1 << 20, '\0');
  uint32_t x = 99;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  std::string forged = ZDeflate(noise, 31);
  const uint32_t stated = 1000000000;
  for (int i = 0; i < 4; ++i) forged[forged.size() - 4 + i] = static_cast<char>(stated >> (8 * i));
  const std::string member = ZerosMember(uint64_t{1} << 30);
  ASSERT_LT(member.size(), 1100000u);
  const struct {
    std::string stream;
    unsigned hr;
    std::wstring message;
  } cases[] = {
      {forged, 0x8003FFFD, L"The check value does not match the data: the data is damaged."},
      {member + member + member, 0x8003FFFB, L"The result is larger than the size limit."},
  };
  for (const auto& c : cases) {
    Arg source = BytesArg(c.stream);
    for (int form : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << c.stream.size() << " bytes, form " << form);
      const SIZE_T before = CurrentUsage();
      ASSERT_LT(PeakUsage(), before + (64u << 20))
          << "the measure needs a process not larger before";
      ExpectError(Method(zl_.get(), L"UnCompressAs", {Arg::Ref(&source.v), 1, form}), c.hr,
                  c.message);
      EXPECT_LT(PeakUsage() - before, 64u << 20) << (PeakUsage() - before) / 1048576.0 << " MB";
    }
  }
}

// A stream that expands more than data does (ten gzip members of 1 GiB of
// zeros: 10 MB that give 10 GiB) is sized by its symbols before any storage
// is taken: refused with the peak above the process before at a few
// megabytes (the start it looks at, zlib's and libdeflate's state). A
// sound stream of that kind (200 MB of zeros) decodes once into storage of
// its size, and a log that compresses 13:1 into storage it fills, not 12
// times its input. Each input is made without freeing larger buffers, so
// that the peak before the call is the process as it is.
TEST_F(ZLibTest, HighRatiosTakeMemoryOnlyForWhatTheyGive) {
  ComPtr<IZLib2> zl;
  ASSERT_EQ(zl_->QueryInterface(IID_IZLib2, zl.put_void()), S_OK);
  // Every input and result stays until the end, so that the process never
  // gets smaller than its peak before the next call.
  std::vector<UniqueVariant> results;
  // The peak above the process before a call of UnCompressAs, in MB; the
  // result is results.back().
  auto peakOf = [&](const std::string& stream, HRESULT* hr) {
    results.emplace_back();
    Arg source = BytesArg(stream);
    const SIZE_T before = CurrentUsage();
    EXPECT_LT(PeakUsage(), before + (8u << 20)) << "the measure needs a process not larger before";
    *hr = zl->UnCompressAs(source.v, zfAuto, otVariantByteArray, results.back().get());
    return static_cast<double>(PeakUsage() - before) / 1048576.0;
  };
  // Whether the last result holds these bytes (compared in place).
  auto holds = [&](size_t n, const char* bytes) {
    const VARIANT* v = results.back().get();
    if (V_VT(v) != (VT_ARRAY | VT_UI1) || V_ARRAY(v)->rgsabound[0].cElements != n) return false;
    const char* data = static_cast<const char*>(V_ARRAY(v)->pvData);
    if (bytes) return std::memcmp(data, bytes, n) == 0;
    return std::all_of(data, data + n, [](char c) { return c == 0; });
  };
  HRESULT hr = S_OK;
  {
    const std::string member = ZerosMember(uint64_t{1} << 30);
    std::string ten;
    ten.reserve(10 * member.size());
    for (int i = 0; i < 10; ++i) ten += member;
    EXPECT_LT(peakOf(ten, &hr), 8);
    EXPECT_EQ(hr, static_cast<HRESULT>(0x8003FFFB));
  }
  std::string log;
  log.reserve(49u << 20);
  for (int i = 0; log.size() < (48u << 20); ++i) {
    log += "10.0." + std::to_string(i % 7) +
           ".1 - - [15/Dec/2026:10:" + std::to_string(i / 60 % 60) + ":" + std::to_string(i % 60) +
           "] \"GET /index.html HTTP/1.1\" 200 " + std::to_string(i % 3 * 512) + "\n";
  }
  const std::string logStream = ZDeflate(log, 15);
  ASSERT_GT(log.size() / logStream.size(), 12u);
  EXPECT_LT(peakOf(logStream, &hr), 48 + 8);
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(holds(log.size(), log.data()));
  const std::string zeros = ZerosMember(200u << 20);
  EXPECT_LT(peakOf(zeros, &hr), 200 + 8);
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(holds(200u << 20, nullptr));
}

// A byte array of n bytes of text and pseudo-random binary runs, the kind
// that gets compressed, written in place (no second copy in the process).
Arg MixedArray(size_t n) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
  BYTE* data = nullptr;
  SafeArrayAccessData(a, reinterpret_cast<void**>(&data));
  uint32_t x = 12345;
  const char kText[] = "GET /index.html HTTP/1.1 200 OK text/html; charset=utf-8 ";
  for (size_t i = 0; i < n;) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 4 == 0) {
      for (int k = 0; k < 64 && i < n; ++k, ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<BYTE>(x >> 24);
      }
    } else {
      for (size_t k = 0; k < sizeof kText - 1 && i < n; ++k, ++i) data[i] = kText[k];
    }
  }
  SafeArrayUnaccessData(a);
  return Arg::Array(a);
}

// A round trip of 64 MB writes each result straight into the storage it
// returns: the peak above the process before it stays within a tenth more
// than the compressed and decompressed sizes together.
TEST_F(ZLibTest, RoundTripMemoryIsAboutItsResults) {
  // Through the vtable, as the benchmark calls it: late binding copies a
  // source held by reference.
  ComPtr<IZLib> zl;
  ASSERT_EQ(zl_->QueryInterface(IID_IZLib, zl.put_void()), S_OK);
  const size_t n = 64u << 20;
  Arg source = MixedArray(n);
  const SIZE_T before = CurrentUsage();
  ASSERT_LT(PeakUsage(), before + n / 4) << "the measure needs a process not larger before";
  UniqueVariant packed, restored;
  ASSERT_EQ(zl->Compress(source.v, clDefaultCompression, otVariantByteArray, packed.get()), S_OK);
  ASSERT_EQ(zl->UnCompress(*packed.get(), otVariantByteArray, restored.get()), S_OK);
  const SIZE_T peak = PeakUsage();
  const size_t packedSize = V_ARRAY(packed.get())->rgsabound[0].cElements;
  EXPECT_LT(static_cast<double>(peak - before), 1.1 * static_cast<double>(packedSize + n))
      << (peak - before) / 1048576.0 << " MB for " << packedSize / 1048576.0 << " MB packed";
  EXPECT_TRUE(BytesOf(restored.get()) == BytesOf(&source.v));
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

// CompressAs writes each format, checked by zlib's own inflate; zlib's
// format is exactly what Compress writes.
TEST_F(ZLibTest, CompressAsWritesEachFormat) {
  const std::string data = SampleData();
  const struct { int format, windowBits; } formats[] = {{0, 15}, {1, 31}, {2, -15}};
  for (const auto& f : formats) {
    for (int form : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << f.format << " " << form);
      CallResult packed = Method(zl_.get(), L"CompressAs", {BytesArg(data), f.format, 9, form});
      ASSERT_EQ(packed.hr, S_OK);
      EXPECT_EQ(ZInflate(ResultBytes(packed.value.get(), form), f.windowBits), data);
    }
  }
  CallResult gz = Method(zl_.get(), L"CompressAs", {BytesArg(data), 1});
  ASSERT_EQ(gz.hr, S_OK);
  const std::string member = ResultBytes(gz.value.get(), 1);           // a ByteArray by default
  EXPECT_EQ(member.substr(0, 4), std::string("\x1F\x8B\x08\x00", 4));  // no optional fields
  EXPECT_EQ(ZInflate(member, 31), data);
  EXPECT_EQ(BytesOf(Method(zl_.get(), L"CompressAs", {BytesArg(data), 0, -1, 0}).value.get()),
            BytesOf(Method(zl_.get(), L"Compress", {BytesArg(data), -1, 0}).value.get()));
  CallResult empty = Method(zl_.get(), L"CompressAs", {BytesArg(""), 1, -1, 0});
  ASSERT_EQ(empty.hr, S_OK);
  EXPECT_EQ(ZInflate(BytesOf(empty.value.get()), 31), "");
}

// Short inputs never come out larger than zlib's own stream at the same
// level, in any format (libdeflate alone stores up to a few dozen bytes and
// is larger on some inputs of a few kilobytes).
TEST_F(ZLibTest, ShortInputsAreNeverLargerThanZLibsStream) {
  const std::string text = SampleData();
  const std::string inputs[] = {"",
                                "a",
                                "hello hello hello",
                                text.substr(300, 100),
                                text.substr(0, 1500),
                                text.substr(500, 4000)};
  const int windowBits[] = {15, 31, -15};
  for (const std::string& input : inputs) {
    for (int format = 0; format < 3; ++format) {
      for (int level = -1; level <= 9; ++level) {
        SCOPED_TRACE(testing::Message()
                     << input.size() << " bytes, format " << format << ", level " << level);
        CallResult packed = Method(zl_.get(), L"CompressAs", {BytesArg(input), format, level, 0});
        ASSERT_EQ(packed.hr, S_OK);
        const std::string stream = BytesOf(packed.value.get());
        EXPECT_LE(stream.size(), ZDeflateAt(input, windowBits[format], level).size());
        EXPECT_EQ(ZInflate(stream, windowBits[format]), input);
      }
    }
  }
}

// A gzip member with every optional header field, as other writers make it.
std::string FullGZipMember(const std::string& data) {
  gz_header header{};
  Bytef extra[] = {'A', 'B', 4, 0, 1, 2, 3, 4};
  Bytef name[] = "report.txt";
  Bytef comment[] = "made with every field";
  header.extra = extra;
  header.extra_len = sizeof extra;
  header.name = name;
  header.comment = comment;
  header.hcrc = 1;
  header.time = 1700000000;
  return ZDeflate(data, 31, &header);
}

TEST_F(ZLibTest, UnCompressAsReadsEachFormat) {
  const std::string data = SampleData(), more = "and a second member\n";
  const std::string zeros(2000000, '\0');  // grows far past the first size
  const std::string full = FullGZipMember(data);
  ASSERT_EQ(static_cast<BYTE>(full[3]), 0x1E);  // FHCRC, FEXTRA, FNAME, FCOMMENT
  const struct {
    std::string stream;
    int format;
    std::string expected;
  } cases[] = {
      {ZDeflate(data, 15), 0, data},
      {ZDeflate(data, 15), 3, data},
      {ZDeflate(data, 31), 1, data},
      {ZDeflate(data, 31), 3, data},
      {ZDeflate(data, -15), 2, data},
      {full, 1, data},
      {full, 3, data},
      {ZDeflate(data, 31) + ZDeflate(more, 31), 1, data + more},
      {full + ZDeflate("", 31) + ZDeflate(more, 31), 3, data + more},
      {ZDeflate(zeros, 31), 1, zeros},
      // A second member that states the same length as the first holds.
      {ZDeflate(data, 31) + ZDeflate(Reversed(data), 31), 1, data + Reversed(data)},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    for (int form : {0, 1, 3}) {
      CallResult r = Method(zl_.get(), L"UnCompressAs", {BytesArg(c.stream), c.format, form});
      ASSERT_EQ(r.hr, S_OK) << r.description.size();
      EXPECT_TRUE(ResultBytes(r.value.get(), form) == c.expected);
    }
  }
  // Without a format the data's own header decides.
  CallResult detected = Method(zl_.get(), L"UnCompressAs", {BytesArg(full)});
  ASSERT_EQ(detected.hr, S_OK);
  EXPECT_EQ(ResultBytes(detected.value.get(), 1), data);
  CallResult text = Method(zl_.get(), L"UnCompressAs", {BytesArg(ZDeflate(data, 31)), 1, 2});
  ASSERT_EQ(text.hr, S_OK);
  EXPECT_EQ(Bstr(text.value.get()), AnsiDecoded(data));
}

TEST_F(ZLibTest, UnCompressAsDescribesEachFailure) {
  const std::string data = SampleData();
  const std::string gz = ZDeflate(data, 31), zl = ZDeflate(data, 15), raw = ZDeflate(data, -15);
  auto with = [](std::string s, size_t at, int mask) {
    s[at] = static_cast<char>(s[at] ^ mask);
    return s;
  };
  std::string badHeaderCheck = FullGZipMember(data);
  // Only the header check value among the optional fields: it is the two
  // bytes after the fixed header.
  gz_header checkOnly{};
  checkOnly.hcrc = 1;
  const std::string headerCheckOnly = ZDeflate(data, 31, &checkOnly);
  EXPECT_EQ(static_cast<BYTE>(headerCheckOnly[3]), 0x02);
  const size_t hcrc = badHeaderCheck.find("every field") + 12;  // after the comment's NUL
  const std::string corrupt = "The compressed data is corrupt.";
  const std::string check = "The check value does not match the data: the data is damaged.";
  const std::string trailing = "Other bytes follow the end of the compressed data.";
  const std::string cut = "The compressed data ends before the end of the stream.";
  const struct {
    std::string input;
    int format;
    unsigned hr;
    std::string message;
  } cases[] = {
      {with(gz, 10, 0x06), 1, 0x8003FFFD, corrupt},  // block type 3
      {with(raw, 0, 0x06), 2, 0x8003FFFD, corrupt},
      {with(gz, gz.size() - 8, 1), 1, 0x8003FFFD, check},  // CRC-32
      {with(gz, gz.size() - 1, 1), 3, 0x8003FFFD, check},  // length
      {with(zl, zl.size() - 1, 1), 0, 0x8003FFFD, check},  // Adler-32
      {with(badHeaderCheck, hcrc, 1), 1, 0x8003FFFD, check},
      {with(headerCheckOnly, 10, 1), 1, 0x8003FFFD, check},
      {with(headerCheckOnly, 11, 0x80), 3, 0x8003FFFD, check},
      // Trailing bytes that end as the member does, with its length.
      {gz + gz.substr(gz.size() - 4), 1, 0x8003FFFD, trailing},
      {gz + "xyz", 1, 0x8003FFFD, trailing},
      {gz + std::string(4, '\0'), 3, 0x8003FFFD, trailing},
      {zl + "xyz", 0, 0x8003FFFD, trailing},
      {raw + "xyz", 2, 0x8003FFFD, trailing},
      {gz.substr(0, gz.size() - 4), 1, 0x8003FFFB, cut},
      {gz.substr(0, 5), 3, 0x8003FFFB, cut},
      {gz + gz.substr(0, 12), 1, 0x8003FFFB, cut},
      {"", 3, 0x8003FFFB, cut},
      {zl, 1, 0x8003FFFD, "The data is not in the gzip format."},
      {gz, 0, 0x8003FFFD, "The data is not a zlib stream."},
      {"plain words", 3, 0x8003FFFD, "The data is neither a zlib stream nor in the gzip format."},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    const std::wstring message(c.message.begin(), c.message.end());
    ExpectError(Method(zl_.get(), L"UnCompressAs", {BytesArg(c.input), c.format, 0}), c.hr,
                message);
    // The same failure from a file, and no file under the destination's
    // name (nor a temporary one) afterwards.
    WriteRaw(Path(L"in.z"), c.input);
    ExpectError(Method(zl_.get(), L"UnCompressFile",
                       {Path(L"in.z").c_str(), Path(L"out.txt").c_str(), c.format}),
                c.hr, message);
    EXPECT_EQ(Listing(), L"in.z");
  }
  ExpectError(Method(zl_.get(), L"UnCompressFile", {Path(L"in.z").c_str(), L"x", 4}), 0x80070057,
              L"Unknown format: use zfZLib (0), zfGZip (1), zfDeflate (2) or zfAuto (3).");
  ExpectError(Method(zl_.get(), L"CompressFile", {Path(L"in.z").c_str(), L"x", 3}), 0x80070057,
              L"Unknown format: compress as zfZLib (0), zfGZip (1) or zfDeflate (2).");
  ExpectError(Method(zl_.get(), L"CompressFile", {Path(L"in.z").c_str(), L"x", 1, 10}), 0x80070057,
              L"The compression level must be from -1 to 9.");
  ExpectError(Method(zl_.get(), L"UnCompressAs", {BytesArg(gz), 4}), 0x80070057,
              L"Unknown format: use zfZLib (0), zfGZip (1), zfDeflate (2) or zfAuto (3).");
  for (int format : {3, -1}) {
    ExpectError(Method(zl_.get(), L"CompressAs", {BytesArg(data), format}), 0x80070057,
                L"Unknown format: compress as zfZLib (0), zfGZip (1) or zfDeflate (2).");
  }
  for (int level : {10, -2}) {
    ExpectError(Method(zl_.get(), L"CompressAs", {BytesArg(data), 1, level}), 0x80070057,
                L"The compression level must be from -1 to 9.");
  }
  // The old member keeps ignoring what follows a zlib stream.
  EXPECT_EQ(Method(zl_.get(), L"UnCompress", {BytesArg(zl + "xyz"), 0}).hr, S_OK);
}

// In CompressAs and UnCompressAs an Empty optional argument (JScript's
// undefined, VBScript's Empty) is left out: its default applies. The old
// members keep converting it to 0.
TEST_F(ZLibTest, EmptyOptionalArgumentsOfTheNewMembersAreLeftOut) {
  const std::string data = SampleData();
  const std::string atDefault =
      BytesOf(Method(zl_.get(), L"CompressAs", {BytesArg(data), 1, -1, 0}).value.get());
  CallResult level = Method(zl_.get(), L"CompressAs", {BytesArg(data), 1, Arg(), 0});
  ASSERT_EQ(level.hr, S_OK);
  EXPECT_EQ(BytesOf(level.value.get()), atDefault);  // level -1, not 0 (stored)
  CallResult both = Method(zl_.get(), L"CompressAs", {BytesArg(data), 1, Arg(), Arg()});
  ASSERT_EQ(both.hr, S_OK);
  EXPECT_EQ(ResultBytes(both.value.get(), 1), atDefault);  // a ByteArray object
  for (int form : {0, 1}) {
    VARIANT empty;
    VariantInit(&empty);
    // Format Empty: detected (gzip here), not zlib; also through a reference.
    CallResult r =
        Method(zl_.get(), L"UnCompressAs", {BytesArg(atDefault), Arg::Ref(&empty), form});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(ResultBytes(r.value.get(), form), data);
  }
  CallResult form = Method(zl_.get(), L"UnCompressAs", {BytesArg(atDefault), 3, Arg()});
  ASSERT_EQ(form.hr, S_OK);
  EXPECT_EQ(ResultBytes(form.value.get(), 1), data);
  EXPECT_EQ(BytesOf(Method(zl_.get(), L"Compress", {BytesArg(data), Arg(), 0}).value.get()),
            BytesOf(Method(zl_.get(), L"Compress", {BytesArg(data), 0, 0}).value.get()));
}

TEST_F(ZLibTest, BothInterfacesAreTheOneObject) {
  ComPtr<IZLib> first;
  ComPtr<IZLib2> second;
  ASSERT_EQ(zl_->QueryInterface(IID_IZLib, first.put_void()), S_OK);
  ComPtr<IZLib3> third;
  ASSERT_EQ(zl_->QueryInterface(IID_IZLib2, second.put_void()), S_OK);
  ASSERT_EQ(zl_->QueryInterface(IID_IZLib3, third.put_void()), S_OK);
  EXPECT_EQ(static_cast<void*>(first.get()), static_cast<void*>(second.get()));
  EXPECT_EQ(static_cast<void*>(third.get()), static_cast<void*>(second.get()));
  EXPECT_EQ(static_cast<void*>(zl_.get()), static_cast<void*>(third.get()));
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(zl_->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZLib3), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZLib2), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IZLib), S_OK);
  // Late binding sees the newer interface.
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(zl_->GetTypeInfo(0, 0, info.put()), S_OK);
  TypeAttr attr(info.get());
  ASSERT_EQ(info->GetTypeAttr(attr.put()), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IZLib3));
  // Early bound: gzip out and back through the vtable.
  Arg source = BytesArg("early bound");
  UniqueVariant packed, back;
  ASSERT_EQ(second->CompressAs(source.v, zfGZip, clBestSpeed, otVariantByteArray, packed.get()),
            S_OK);
  EXPECT_EQ(ZInflate(BytesOf(packed.get()), 31), "early bound");
  ASSERT_EQ(second->UnCompressAs(*packed.get(), zfAuto, otVariantByteArray, back.get()), S_OK);
  EXPECT_EQ(BytesOf(back.get()), "early bound");
}

TEST_F(ZLibTest, EarlyBoundCallsAndErrorSupport) {
  ComPtr<IZLib> zl;
  ASSERT_EQ(zl_->QueryInterface(IID_IZLib, zl.put_void()), S_OK);
  Arg source = BytesArg("abc");
  EXPECT_EQ(
      zl->Convert(source.v, ctCompressZLib, clDefaultCompression, otVariantByteArray, nullptr),
      E_POINTER);
  EXPECT_EQ(zl->Compress(source.v, clBestSpeed, otVariantByteArray, nullptr), E_POINTER);
  UniqueVariant result;
  V_VT(result.get()) = VT_I4;  // an [out] value: not read, not released
  ASSERT_EQ(zl->Compress(source.v, clBestSpeed, otVariantByteArray, result.get()), S_OK);
  EXPECT_EQ(Inflated(BytesOf(result.get()), 3), "abc");
  result.reset();
  V_VT(result.get()) = VT_I4;
  EXPECT_EQ(zl->UnCompress(source.v, otVariantByteArray, result.get()), LibCode(-3));
  EXPECT_EQ(V_VT(result.get()), VT_EMPTY);
  ErrorInfoText info = TakeErrorInfo();
  EXPECT_EQ(info.description, L"ZLib data error.");
  EXPECT_EQ(info.source, L"Corvane.ZLib");
  EXPECT_TRUE(IsEqualGUID(info.guid, GUID_NULL));

  // The result mapping, also for the codes that no stream can provoke.
  // IZLib's vtable is the start of the object's own.
  IZLibInternal* internal = reinterpret_cast<IZLibInternal*>(zl.get());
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

// Files compressed file to file, streamed in steps of 1 MiB: the stream is
// zlib's own at the same level, and decompressing it gives the file back;
// an existing destination is replaced.
TEST_F(ZLibTest, FilesRoundTripInEveryFormat) {
  std::string data;
  while (data.size() < 2500000) data += SampleData() + std::to_string(data.size());
  const std::wstring source = Path(L"data.txt"), packed = Path(L"data.z"), back = Path(L"back");
  WriteRaw(source, data);
  WriteRaw(back, "an older file, longer than nothing");
  const struct {
    int format, windowBits, level;
  } cases[] = {{0, 15, -1}, {1, 31, 9}, {2, -15, 1}, {1, 31, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " level " << c.level);
    CallResult made =
        Method(zl_.get(), L"CompressFile", {source.c_str(), packed.c_str(), c.format, c.level});
    ASSERT_EQ(made.hr, S_OK);
    const std::string stream = ReadRaw(packed, "<none>");
    // Stored blocks (level 0) end where each step's input ends.
    if (c.level != 0) {
      EXPECT_TRUE(stream == ZDeflateAt(data, c.windowBits, c.level));
    }
    EXPECT_TRUE(ZInflate(stream, c.windowBits) == data);
    EXPECT_EQ(V_VT(made.value.get()), VT_R8);
    EXPECT_EQ(V_R8(made.value.get()), static_cast<double>(stream.size()));
    CallResult read =
        Method(zl_.get(), L"UnCompressFile", {packed.c_str(), back.c_str(), c.format == 2 ? 2 : 3});
    ASSERT_EQ(read.hr, S_OK);
    EXPECT_EQ(V_R8(read.value.get()), static_cast<double>(data.size()));
    EXPECT_TRUE(ReadRaw(back, "<none>") == data);
  }
  EXPECT_EQ(Listing(), L"back data.txt data.z");
}

// gzip's files: several members one after the other are one file; an
// optional argument given as Empty is left out.
TEST_F(ZLibTest, FilesOfSeveralGZipMembersAndEmptyArguments) {
  const std::string data = SampleData();
  WriteRaw(Path(L"two.gz"), FullGZipMember(data) + ZDeflate("and more", 31));
  ASSERT_EQ(
      Method(zl_.get(), L"UnCompressFile", {Path(L"two.gz").c_str(), Path(L"two").c_str(), Arg()})
          .hr,
      S_OK);
  EXPECT_EQ(ReadRaw(Path(L"two"), "<none>"), data + "and more");
  ASSERT_EQ(Method(zl_.get(), L"CompressFile",
                   {Path(L"two").c_str(), Path(L"default.gz").c_str(), 1, Arg()})
                .hr,
            S_OK);
  EXPECT_TRUE(ReadRaw(Path(L"default.gz"), "<none>") == ZDeflate(data + "and more", 31));
}

// A failure leaves the destination as it was, and the source is never lost.
TEST_F(ZLibTest, FailedFilesLeaveTheDestinationAsItWas) {
  const std::wstring source = Path(L"bad.gz"), target = Path(L"target.txt");
  const std::string gz = ZDeflate(SampleData(), 31);
  WriteRaw(source, gz.substr(0, gz.size() / 2));
  WriteRaw(target, "keep me");
  ExpectError(Method(zl_.get(), L"UnCompressFile", {source.c_str(), target.c_str()}), 0x8003FFFB,
              L"The compressed data ends before the end of the stream.");
  EXPECT_EQ(ReadRaw(target, "<none>"), "keep me");
  ExpectError(Method(zl_.get(), L"CompressFile", {Path(L"missing").c_str(), target.c_str(), 1}),
              0x80070002, SystemMessage(ERROR_FILE_NOT_FOUND));
  ExpectError(
      Method(zl_.get(), L"CompressFile", {source.c_str(), Path(L"no\\such\\folder.gz").c_str(), 1}),
      0x80070003, SystemMessage(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Listing(), L"bad.gz target.txt");
  EXPECT_EQ(ReadRaw(source, "<none>"), gz.substr(0, gz.size() / 2));
}

}  // namespace
}  // namespace corvane::test

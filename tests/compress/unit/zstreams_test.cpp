// Streams compressed and decompressed in steps: what comes out equals zlib's
// whole-buffer result, across step boundaries and reads of any size, and
// every failure is the one that whole-buffer reading names.
#include "compress/portable/zstreams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "compress/portable/zlibsizes.h"

namespace corvane::zstreams {
namespace {

// Gives the bytes of a string, at most `most` per read; fails after
// `failAfter` bytes when set.
class StringSource : public Source {
 public:
  // Reads are at most one step unless a test asks for fewer; a `most` of 1 or 3 makes every header
  // and trailer arrive in pieces.
  explicit StringSource(std::string data, size_t most = kStep)
      : data_(std::move(data)), most_(most) {}
  bool Read(uint8_t* buffer, size_t room, size_t* got) override {
    // The check comes before the copy, so with failAfter 10 the first read still delivers up to a
    // whole step from offset 0 and only the next read fails.
    if (at_ >= failAfter) return false;
    *got = std::min({room, most_, data_.size() - at_});
    std::copy_n(data_.data() + at_, *got, buffer);
    at_ += *got;
    return true;
  }
  // SIZE_MAX never fails, since at_ cannot reach it.
  size_t failAfter = SIZE_MAX;

 private:
  std::string data_;
  size_t most_;
  size_t at_ = 0;
};

// Collects what is written and refuses a write that would take the total past `room`, appending
// none of that write.
class StringSink : public Sink {
 public:
  bool Write(const uint8_t* data, size_t count) override {
    if (data_.size() + count > room) return false;
    data_.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  const std::string& data() const { return data_; }
  size_t room = SIZE_MAX;

 private:
  std::string data_;
};

// Text that compresses, longer than two steps.
std::string Text(size_t size) {
  std::string text;
  // The numbers i * 7919 mod 100003 vary from line to line while the words repeat, so the text
  // compresses well without being uniform; the resize then cuts it to exactly `size`.
  for (unsigned i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string(i * 7919 % 100003) + " of the log\n";
  }
  text.resize(size);
  return text;
}

// Level -1 is passed on unchanged; the count that Compress reports must match the bytes the sink
// actually received.
std::string CompressString(const std::string& data, Format format, int level = -1) {
  StringSource source(data);
  StringSink sink;
  uint64_t written = 0;
  EXPECT_EQ(Compress(source, sink, format, level, &written), Failure::kNone);
  EXPECT_EQ(written, sink.data().size());
  return sink.data();
}

// The output is stored even when a failure is returned, so tests can check what was written before
// decoding stopped.
Failure DecompressString(const std::string& data, Format format, std::string* out,
                         size_t most = kStep, uint64_t limit = UINT64_MAX) {
  StringSource source(data, most);
  StringSink sink;
  uint64_t written = 0;
  const Failure failure = Decompress(source, sink, format, limit, &written);
  EXPECT_EQ(written, sink.data().size());
  *out = sink.data();
  return failure;
}

TEST(Streams, RoundTripsInEveryFormatAcrossSteps) {
  // Two full steps plus a partial third, so data crosses step boundaries.
  const std::string text = Text(2 * kStep + 12345);
  for (Format format : {Format::kZLib, Format::kGZip, Format::kDeflate}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::string packed = CompressString(text, format, 6);
    // Checks that the data really compressed, to less than half its size.
    ASSERT_LT(packed.size(), text.size() / 2);
    std::string back;
    // Reads of a few bytes at a time as well as whole steps.
    for (size_t most : {kStep, size_t{3}}) {
      EXPECT_EQ(DecompressString(packed, format, &back, most), Failure::kNone);
      EXPECT_TRUE(back == text);
    }
    // Raw deflate carries no header, so only zlib and gzip output are read back with kAuto.
    if (format != Format::kDeflate) {
      EXPECT_EQ(DecompressString(packed, Format::kAuto, &back), Failure::kNone);
      EXPECT_TRUE(back == text);
    }
  }
}

TEST(Streams, ZLibFormatEqualsZLibsOwnCompressionAtTheSameLevel) {
  const std::string text = Text(300000);
  // compressBound gives room for the worst case; after compress2 the string is cut to the real
  // length, and the stream output must match it byte for byte.
  std::string expected(compressBound(static_cast<uLong>(text.size())), '\0');
  uLongf size = static_cast<uLongf>(expected.size());
  ASSERT_EQ(
      compress2(reinterpret_cast<Bytef*>(&expected[0]), &size,
                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9),
      Z_OK);
  expected.resize(size);
  EXPECT_TRUE(CompressString(text, Format::kZLib, 9) == expected);
}

TEST(Streams, EmptyInputCompressesAndDecompressesBackToNothing) {
  std::string back;
  EXPECT_EQ(DecompressString(CompressString("", Format::kGZip), Format::kGZip, &back),
            Failure::kNone);
  EXPECT_EQ(back, "");
}

TEST(Streams, GZipMembersOneAfterTheOtherReadAsOne) {
  const std::string both =
      CompressString("first ", Format::kGZip) + CompressString("second", Format::kGZip);
  std::string back;
  // One byte at a time: the next member's magic number arrives split.
  EXPECT_EQ(DecompressString(both, Format::kAuto, &back, 1), Failure::kNone);
  EXPECT_EQ(back, "first second");
}

TEST(Streams, FailuresAreNamedAsWholeBufferReadingNamesThem) {
  const std::string gz = CompressString(Text(5000), Format::kGZip);
  const std::string zl = CompressString(Text(5000), Format::kZLib);
  std::string damaged = gz;
  // A gzip member ends with a 4-byte CRC-32 and then a 4-byte length, so size - 6 falls inside the
  // CRC.
  damaged[damaged.size() - 6] ^= 1;  // the CRC-32
  std::string corrupt = zl;
  // Byte 2 is the first deflate byte after the two-byte zlib header; 0xFF sets BFINAL and BTYPE
  // 11, which is reserved.
  corrupt[2] = '\xFF';  // an invalid block type
  // The last case adds only the first gzip magic byte, which must count as trailing bytes rather
  // than as a member cut short.
  const struct {
    const char* what;
    std::string data;
    Format format;
    Failure failure;
  } cases[] = {
      {"empty", "", Format::kAuto, Failure::kCutShort},
      {"cut short", gz.substr(0, gz.size() - 3), Format::kGZip, Failure::kCutShort},
      {"no gzip header", zl, Format::kGZip, Failure::kNotTheFormat},
      {"neither header", "plain text", Format::kAuto, Failure::kNotTheFormat},
      {"crc", damaged, Format::kGZip, Failure::kCheckValue},
      {"corrupt", corrupt, Format::kZLib, Failure::kCorrupt},
      {"zero after the end", zl + std::string(1, '\0'), Format::kZLib, Failure::kTrailingBytes},
      {"text after gzip", gz + "xx", Format::kGZip, Failure::kTrailingBytes},
      {"one byte after gzip", gz + "\x1F", Format::kGZip, Failure::kTrailingBytes},
  };
  for (const auto& c : cases) {
    std::string back;
    EXPECT_EQ(DecompressString(c.data, c.format, &back), c.failure) << c.what;
  }
}

TEST(Streams, PresetDictionaryIsNamed) {
  // A zlib stream made with a preset dictionary has FDICT set in its header, so decoding without
  // the dictionary has to stop.
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  const std::string dictionary = "dictionary";
  deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                       static_cast<uInt>(dictionary.size()));
  std::string out(256, '\0');
  std::string in = "dictionary words";
  z.next_in = reinterpret_cast<Bytef*>(&in[0]);
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // total_out is the compressed length, since `out` began at offset zero.
  out.resize(z.total_out);
  deflateEnd(&z);
  std::string back;
  EXPECT_EQ(DecompressString(out, Format::kZLib, &back), Failure::kNeedsDictionary);
}

TEST(Streams, ResultBeyondTheLimitStopsThere) {
  const std::string zeros(3 * kStep, '\0');
  const std::string packed = CompressString(zeros, Format::kZLib);
  std::string back;
  // With a limit of kStep + 7 the output stops exactly there, and the bytes up to the limit stay
  // written; the second call shows that a limit equal to the full size is allowed.
  EXPECT_EQ(DecompressString(packed, Format::kZLib, &back, kStep, kStep + 7), Failure::kTooLarge);
  EXPECT_EQ(back.size(), kStep + 7);
  EXPECT_EQ(DecompressString(packed, Format::kZLib, &back, kStep, zeros.size()), Failure::kNone);
}

TEST(Streams, BadLevelAndFailedReadsAndWrites) {
  StringSource source("abc");
  StringSink sink;
  uint64_t written = 0;
  // Zlib levels run from 0 to 9, so 10 is refused before any reading.
  EXPECT_EQ(Compress(source, sink, Format::kZLib, 10, &written), Failure::kBadLevel);
  StringSource failing(Text(100000));
  // The first read succeeds and a later one fails, so the failure surfaces mid-stream as kSystem.
  failing.failAfter = 10;
  EXPECT_EQ(Compress(failing, sink, Format::kZLib, 6, &written), Failure::kSystem);
  StringSink full;
  full.room = 5;
  StringSource text(Text(100000));
  EXPECT_EQ(Compress(text, full, Format::kZLib, 6, &written), Failure::kSystem);
  StringSource packed(CompressString(Text(100000), Format::kZLib));
  StringSink small;
  // 1000 bytes of room against 100000 decompressed bytes: a write is refused partway through.
  small.room = 1000;
  EXPECT_EQ(Decompress(packed, small, Format::kZLib, UINT64_MAX, &written), Failure::kSystem);
}

TEST(Streams, FileLimitFollowsTheGrowthRuleWithoutTheArrayCap) {
  // For 1000 bytes the thousandfold limit is 1,000,000, far below 2^31 - 1, so the cap never
  // applies and both answers agree.
  EXPECT_EQ(zlibsizes::LargestFileInflateSize(1000), zlibsizes::LargestInflateSize(1000));
  // 5 MB of compressed data may give more than 2^31 - 1 bytes, at least a
  // thousand times its size.
  EXPECT_GE(zlibsizes::LargestFileInflateSize(5000000), UINT64_C(5000000000));
  EXPECT_LT(zlibsizes::LargestFileInflateSize(5000000), UINT64_C(10000000000));
}

}  // namespace
}  // namespace corvane::zstreams

// The size read from a stream's symbols against zlib's inflate of the same
// stream: sound streams of every kind of block are sized exactly; a limit
// below the size is reported as soon as it is passed; and for damaged
// streams the answer never contradicts zlib (a size only where zlib gives
// that much before it ends, over the limit only where zlib passes it).
#include "compress/portable/inflatedsize.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::inflatedsize {
namespace {

using formats::Format;
using formats::WindowBits;

std::string Deflated(const std::string& data, Format format, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, WindowBits(format), 8, strategy), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What zlib's inflate makes of a stream (gzip members one after another
// count as one, as the ZLib object reads them): the bytes it produced before
// it ended or failed, and whether it ended soundly.
struct Inflated {
  uint64_t produced = 0;
  bool sound = false;
};
Inflated ZLibInflate(const std::string& stream, Format format) {
  Inflated result;
  z_stream z{};
  if (inflateInit2(&z, WindowBits(format)) != Z_OK) return result;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  static char window[1 << 16];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(window);
    z.avail_out = sizeof window;
    const int ret = inflate(&z, Z_NO_FLUSH);
    result.produced += sizeof window - z.avail_out;
    if (ret == Z_OK) continue;
    if (ret == Z_STREAM_END && format == Format::kGZip && z.avail_in > 0 &&
        formats::StartsGZipMember(z.next_in, z.avail_in)) {
      inflateReset(&z);
      continue;
    }
    result.sound = ret == Z_STREAM_END;
    break;
  }
  inflateEnd(&z);
  return result;
}

Counted SizeOf(const std::string& stream, Format format, bool strict = false,
               uint64_t limit = UINT64_MAX) {
  return InflatedSize(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), format,
                      strict, limit);
}

// Text, binary noise, long runs and short repeats: every kind of symbol.
std::string Sample(uint32_t seed, size_t n) {
  std::string s;
  uint32_t x = seed;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    switch ((x >> 16) % 4) {
      case 0:
        s += "the quick brown fox " + std::to_string(x % 1000) + "\n";
        break;
      case 1:
        for (int i = 0; i < 40; ++i) s += static_cast<char>((x = x * 69069u + 1) >> 24);
        break;
      case 2:
        s.append(300 + x % 5000, static_cast<char>(x >> 8));
        break;
      default:
        s += s.substr(s.size() / 2, 100);
    }
  }
  s.resize(n);
  return s;
}

TEST(InflatedSize, SoundStreamsOfEveryKindAreSizedExactly) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
  const size_t sizes[] = {0, 1, 100, 70000, 300000};
  for (Format format : {Format::kZLib, Format::kGZip, Format::kDeflate}) {
    for (int level : {0, 1, 6, 9}) {
      for (int strategy : strategies) {
        for (size_t n : sizes) {
          const std::string data = Sample(static_cast<uint32_t>(n + level), n);
          const std::string stream = Deflated(data, format, level, strategy);
          const Counted c = SizeOf(stream, format, true);
          EXPECT_EQ(c.answer, Answer::kSized) << int(format) << " " << level << " " << n;
          EXPECT_EQ(c.size, n);
        }
      }
    }
  }
}

TEST(InflatedSize, GZipMembersAddUpAndTrailingBytesFollowStrictness) {
  const std::string a = Sample(1, 5000), b = Sample(2, 70000);
  const std::string two = Deflated(a, Format::kGZip, 6, Z_DEFAULT_STRATEGY) +
                          Deflated(b, Format::kGZip, 9, Z_DEFAULT_STRATEGY);
  EXPECT_EQ(SizeOf(two, Format::kGZip, true).size, a.size() + b.size());
  EXPECT_EQ(SizeOf(two, Format::kGZip, true).answer, Answer::kSized);
  // Bytes after the stream: left unread, or left to a decoder when strict.
  for (Format format : {Format::kZLib, Format::kGZip, Format::kDeflate}) {
    const std::string stream = Deflated(a, format, 6, Z_DEFAULT_STRATEGY) + "tail";
    EXPECT_EQ(SizeOf(stream, format, false).answer, Answer::kSized) << int(format);
    EXPECT_EQ(SizeOf(stream, format, false).size, a.size());
    EXPECT_EQ(SizeOf(stream, format, true).answer, Answer::kUnsure) << int(format);
  }
  // A gzip header with every optional field.
  std::string fields = "\x1f\x8b\x08\x1e";
  fields += std::string(6, '\0');
  fields += std::string(
                "\x03\x00"
                "abc",
                5) +
            "name" + '\0' + "comment" + '\0';
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(fields.data()), static_cast<uInt>(fields.size()));
  const std::string check{static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8 & 0xFF)};
  const std::string raw = Deflated(a, Format::kDeflate, 6, Z_DEFAULT_STRATEGY);
  const Counted c = SizeOf(fields + check + raw + "crc!size", Format::kGZip, true);
  EXPECT_EQ(c.answer, Answer::kSized);
  EXPECT_EQ(c.size, a.size());
  // A header whose check value does not match is left to a decoder.
  const std::string wrong{static_cast<char>(~crc & 0xFF), check[1]};
  EXPECT_EQ(SizeOf(fields + wrong + raw + "crc!size", Format::kGZip, true).answer, Answer::kUnsure);
}

// A zlib stream with a preset dictionary, a stream cut short and a zlib
// header with a bad check are left to a decoder.
TEST(InflatedSize, WhatADecoderMustNameIsUnsure) {
  const std::string data = Sample(3, 20000);
  const std::string stream = Deflated(data, Format::kZLib, 6, Z_DEFAULT_STRATEGY);
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  ASSERT_EQ(deflateSetDictionary(&z, reinterpret_cast<const Bytef*>("the quick"), 9), Z_OK);
  std::string dictionary(1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>("the quick brown fox"));
  z.avail_in = 19;
  z.next_out = reinterpret_cast<Bytef*>(&dictionary[0]);
  z.avail_out = static_cast<uInt>(dictionary.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  dictionary.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_EQ(SizeOf(dictionary, Format::kZLib).answer, Answer::kUnsure);
  EXPECT_EQ(SizeOf(stream.substr(0, stream.size() - 1), Format::kZLib).answer, Answer::kUnsure);
  EXPECT_EQ(SizeOf(stream.substr(0, stream.size() / 2), Format::kZLib).answer, Answer::kUnsure);
  EXPECT_EQ(SizeOf("\x78\x9d" + stream.substr(2), Format::kZLib).answer, Answer::kUnsure);
  EXPECT_EQ(SizeOf("", Format::kDeflate).answer, Answer::kUnsure);
}

TEST(InflatedSize, TheLimitIsPassedAtItsFirstByte) {
  const std::string zeros(5000000, '\0');
  const std::string stream = Deflated(zeros, Format::kGZip, 9, Z_DEFAULT_STRATEGY);
  EXPECT_EQ(SizeOf(stream, Format::kGZip, true, zeros.size()).answer, Answer::kSized);
  const Counted over = SizeOf(stream, Format::kGZip, true, zeros.size() - 1);
  EXPECT_EQ(over.answer, Answer::kOverLimit);
  EXPECT_EQ(over.size, zeros.size());  // the last match passed it
  // Ten members of 5 MB against a limit of 12 MB: stopped in the third.
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += stream;
  const Counted bomb = SizeOf(ten, Format::kGZip, false, 12000000);
  EXPECT_EQ(bomb.answer, Answer::kOverLimit);
  EXPECT_LE(bomb.size, 12000258u);
}

// Damaged streams, byte by byte: a size or a passed limit only where zlib
// agrees.
TEST(InflatedSize, DamagedStreamsNeverContradictZLib) {
  int sized = 0, over = 0, unsure = 0;
  for (Format format : {Format::kZLib, Format::kGZip, Format::kDeflate}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
      const std::string data = Sample(static_cast<uint32_t>(strategy + 7), 30000);
      const std::string stream = Deflated(data, format, 6, strategy);
      uint32_t x = 99;
      for (int trial = 0; trial < 600; ++trial) {
        std::string damaged = stream;
        for (int k = 0; k <= trial % 3; ++k) {
          x = x * 1103515245u + 12345u;
          damaged[(x >> 8) % damaged.size()] ^= static_cast<char>(1 + (x >> 20) % 255);
        }
        const uint64_t limit = trial % 2 ? UINT64_MAX : 20000;
        const Counted c = SizeOf(damaged, format, false, limit);
        const Inflated z = ZLibInflate(damaged, format);
        SCOPED_TRACE(testing::Message() << int(format) << " trial " << trial);
        if (c.answer == Answer::kSized) {
          ++sized;
          EXPECT_EQ(z.produced, c.size);
        } else if (c.answer == Answer::kOverLimit) {
          ++over;
          EXPECT_GT(z.produced, limit);
        } else {
          ++unsure;
        }
      }
    }
  }
  // Every answer occurs: the table is not all of one kind.
  EXPECT_GT(sized, 0);
  EXPECT_GT(over, 0);
  EXPECT_GT(unsure, 0);
}

}  // namespace
}  // namespace corvane::inflatedsize

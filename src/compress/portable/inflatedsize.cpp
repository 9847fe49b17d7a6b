#include "compress/portable/inflatedsize.h"

#include <zlib.h>

#include <initializer_list>

namespace corvane::inflatedsize {

namespace {

using formats::Format;

// Input read a bit at a time, least significant bit first. Reading past the
// end sets ended(); the values read then are zeros.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t n, size_t at) : data_(data), n_(n), at_(at) {}

  // count bits (at most 16) as a number, the first bit read the lowest.
  uint32_t Bits(int count) {
    while (have_ < count) {
      if (at_ == n_) {
        ended_ = true;
        return 0;
      }
      buffer_ |= static_cast<uint32_t>(data_[at_++]) << have_;
      have_ += 8;
    }
    const uint32_t value = buffer_ & ((1u << count) - 1);
    buffer_ >>= count;
    have_ -= count;
    return value;
  }
  // Drops the bits left of the byte read last (fewer than 8): the next read
  // starts at a byte boundary.
  void Align() {
    buffer_ = 0;
    have_ = 0;
  }
  // Passes over count whole bytes after Align; false when fewer are left.
  bool Skip(size_t count) {
    if (n_ - at_ < count) return false;
    at_ += count;
    return true;
  }
  bool ended() const { return ended_; }
  size_t position() const { return at_; }

 private:
  const uint8_t* data_;
  size_t n_;
  size_t at_;
  uint32_t buffer_ = 0;
  int have_ = 0;
  bool ended_ = false;
};

constexpr int kMaxBits = 15;
constexpr int kMaxLiteralCodes = 288;

// A canonical Huffman code: how many codes of each length, and the
// symbols in the order of their codes.
struct Huffman {
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[kMaxLiteralCodes];
};

// Builds the code of n symbols from their code lengths (0: not used). True
// only for a complete code (every bit sequence is some symbol's prefix) or
// no code at all (then every symbol read fails).
bool Build(Huffman* h, const uint8_t* length, int n) {
  for (int len = 0; len <= kMaxBits; ++len) h->count[len] = 0;
  for (int s = 0; s < n; ++s) ++h->count[length[s]];
  if (h->count[0] == n) return true;
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = 2 * left - h->count[len];
    if (left < 0) return false;  // over-subscribed
  }
  if (left > 0) return false;  // incomplete: left to a decoder
  uint16_t offset[kMaxBits + 1];
  offset[1] = 0;
  for (int len = 1; len < kMaxBits; ++len) offset[len + 1] = offset[len] + h->count[len];
  for (int s = 0; s < n; ++s) {
    if (length[s]) h->symbol[offset[length[s]]++] = static_cast<uint16_t>(s);
  }
  return true;
}

// The next symbol, or -1 when the input ended or no code matched.
int Decode(BitReader& in, const Huffman& h) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code |= static_cast<int>(in.Bits(1));
    if (in.ended()) return -1;
    const int count = h.count[len];
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// How reading a part of the stream ended.
enum class Step { kGoOn, kOverLimit, kUnsure };

// One deflate stream (a zlib stream's or a gzip member's data), its bytes
// added to a running total.
class Blocks {
 public:
  Blocks(BitReader& in, uint64_t* total, uint64_t limit) : in_(in), total_(total), limit_(limit) {}

  // Every block up to the last; kGoOn when the last has ended.
  Step Read() {
    for (bool last = false; !last;) {
      last = in_.Bits(1) != 0;
      const uint32_t type = in_.Bits(2);
      if (in_.ended()) return Step::kUnsure;
      Step step = Step::kUnsure;
      if (type == 0) step = Stored();
      if (type == 1) step = Fixed();
      if (type == 2) step = Dynamic();
      if (step != Step::kGoOn) return step;
    }
    return Step::kGoOn;
  }

 private:
  Step Add(uint64_t bytes) {
    produced_ += bytes;
    *total_ += bytes;
    return *total_ > limit_ ? Step::kOverLimit : Step::kGoOn;
  }

  Step Stored() {
    in_.Align();
    const uint32_t length = in_.Bits(16);
    const uint32_t check = in_.Bits(16);
    if (in_.ended() || length != (~check & 0xFFFF) || !in_.Skip(length)) return Step::kUnsure;
    return Add(length);
  }

  Step Fixed() {
    static const Tables fixed = [] {
      Tables t;
      uint8_t length[kMaxLiteralCodes + 30];
      for (int s = 0; s < 144; ++s) length[s] = 8;
      for (int s = 144; s < 256; ++s) length[s] = 9;
      for (int s = 256; s < 280; ++s) length[s] = 7;
      for (int s = 280; s < kMaxLiteralCodes; ++s) length[s] = 8;
      Build(&t.literals, length, kMaxLiteralCodes);
      // Distance codes 30 and 31 have lengths but are never valid: with
      // them the code is complete, and reading one is refused below.
      for (int s = 0; s < 32; ++s) length[s] = 5;
      Build(&t.distances, length, 32);
      return t;
    }();
    return Codes(fixed.literals, fixed.distances);
  }

  Step Dynamic() {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int literals = static_cast<int>(in_.Bits(5)) + 257;
    const int distances = static_cast<int>(in_.Bits(5)) + 1;
    const int codeLengths = static_cast<int>(in_.Bits(4)) + 4;
    if (in_.ended() || literals > 286 || distances > 30) return Step::kUnsure;
    uint8_t lengths[kMaxLiteralCodes + 32] = {};
    for (int i = 0; i < codeLengths; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(in_.Bits(3));
    Huffman lengthCode;
    if (in_.ended() || !Build(&lengthCode, lengths, 19)) return Step::kUnsure;
    const int all = literals + distances;
    for (int index = 0; index < all;) {
      const int symbol = Decode(in_, lengthCode);
      if (symbol < 0) return Step::kUnsure;
      if (symbol < 16) {
        lengths[index++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t repeated = 0;
      uint32_t times = 0;
      if (symbol == 16) {
        if (index == 0) return Step::kUnsure;
        repeated = lengths[index - 1];
        times = 3 + in_.Bits(2);
      } else if (symbol == 17) {
        times = 3 + in_.Bits(3);
      } else {
        times = 11 + in_.Bits(7);
      }
      if (in_.ended() || index + static_cast<int>(times) > all) return Step::kUnsure;
      while (times--) lengths[index++] = repeated;
    }
    if (lengths[256] == 0) return Step::kUnsure;  // no end of block
    Tables t;
    if (!Build(&t.literals, lengths, literals) ||
        !Build(&t.distances, lengths + literals, distances)) {
      return Step::kUnsure;
    }
    return Codes(t.literals, t.distances);
  }

  struct Tables {
    Huffman literals;
    Huffman distances;
  };

  // Symbols up to the end of the block.
  Step Codes(const Huffman& literals, const Huffman& distances) {
    for (;;) {
      int symbol = Decode(in_, literals);
      if (symbol < 0) return Step::kUnsure;
      if (symbol == 256) return Step::kGoOn;
      if (symbol < 256) {
        if (Add(1) == Step::kOverLimit) return Step::kOverLimit;
        continue;
      }
      symbol -= 257;
      if (symbol >= 29) return Step::kUnsure;
      const uint32_t length = kLengthBase[symbol] + in_.Bits(kLengthExtra[symbol]);
      const int code = Decode(in_, distances);
      if (code < 0 || code >= 30) return Step::kUnsure;
      const uint32_t distance = kDistanceBase[code] + in_.Bits(kDistanceExtra[code]);
      if (in_.ended() || distance > produced_) return Step::kUnsure;  // before the start
      if (Add(length) == Step::kOverLimit) return Step::kOverLimit;
    }
  }

  BitReader& in_;
  uint64_t* total_;
  uint64_t limit_;
  uint64_t produced_ = 0;  // by this stream: how far back a distance may reach
};

// One stream's deflate data from `at`, and the trailer of trailerBytes after
// it; *end is where the next byte after them is.
Step ReadStream(const uint8_t* data, size_t n, size_t at, size_t trailerBytes, uint64_t* total,
                uint64_t limit, size_t* end) {
  BitReader in(data, n, at);
  const Step step = Blocks(in, total, limit).Read();
  if (step != Step::kGoOn) return step;
  in.Align();
  if (!in.Skip(trailerBytes)) return Step::kUnsure;
  *end = in.position();
  return Step::kGoOn;
}

// Where a gzip member's deflate data starts, or 0 when its header is not
// one that this reader passes over.
size_t GZipDataStart(const uint8_t* data, size_t n, size_t at) {
  constexpr uint8_t kExtra = 0x04, kName = 0x08, kComment = 0x10, kHeaderCheck = 0x02;
  if (n - at < 10 || data[at] != formats::kGZipMagic0 || data[at + 1] != formats::kGZipMagic1 ||
      data[at + 2] != 8 || (data[at + 3] & 0xE0)) {
    return 0;
  }
  const uint8_t flags = data[at + 3];
  const size_t member = at;
  at += 10;
  if (flags & kExtra) {
    if (n - at < 2) return 0;
    const size_t extra = data[at] | data[at + 1] << 8;
    if (n - at - 2 < extra) return 0;
    at += 2 + extra;
  }
  for (uint8_t field : {kName, kComment}) {
    if (!(flags & field)) continue;
    while (at < n && data[at]) ++at;
    if (at == n) return 0;
    ++at;
  }
  if (flags & kHeaderCheck) {
    // The header's check value, as a decoder compares it.
    if (n - at < 2) return 0;
    const uLong crc = crc32(0, data + member, static_cast<uInt>(at - member));
    if ((crc & 0xFFFF) != static_cast<uLong>(data[at] | data[at + 1] << 8)) return 0;
    at += 2;
  }
  return at;
}

Counted Answered(Step step, uint64_t total) {
  if (step == Step::kOverLimit) return {Answer::kOverLimit, total};
  return {Answer::kUnsure, total};
}

}  // namespace

Counted InflatedSize(const uint8_t* data, size_t n, Format format, bool strict, uint64_t limit) {
  uint64_t total = 0;
  size_t end = 0;
  if (format == Format::kDeflate || format == Format::kZLib) {
    size_t at = 0;
    size_t trailer = 0;
    if (format == Format::kZLib) {
      // The header's check and method; a preset dictionary is left to zlib.
      if (!formats::StartsZLibStream(data, n) || (data[1] & 0x20)) return {};
      at = 2;
      trailer = 4;
    }
    const Step step = ReadStream(data, n, at, trailer, &total, limit, &end);
    if (step != Step::kGoOn) return Answered(step, total);
    if (strict && end < n) return {};
    return {Answer::kSized, total};
  }
  if (format != Format::kGZip) return {};
  for (size_t at = 0;;) {
    const size_t start = GZipDataStart(data, n, at);
    if (start == 0) return {};
    const Step step = ReadStream(data, n, start, 8, &total, limit, &end);
    if (step != Step::kGoOn) return Answered(step, total);
    if (end == n) return {Answer::kSized, total};
    if (formats::StartsGZipMember(data + end, n - end)) {
      at = end;
      continue;
    }
    if (strict) return {};
    return {Answer::kSized, total};
  }
}

}  // namespace corvane::inflatedsize

#include "compress/portable/zstreams.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "compress/portable/zstream.h"

namespace corvane::zstreams {

namespace {

// The input side of a decompression: a buffer that refills from the source
// and keeps the bytes zlib has not taken yet.
class Input {
 public:
  explicit Input(Source& source) : source_(source), buffer_(new uint8_t[kStep]) {}

  // Moves what is left to the front and reads more behind it; false when
  // the read failed. At the end of the source, ended() turns true.
  bool Refill(z_stream* s) {
    const size_t left = s->avail_in;
    if (left && s->next_in != buffer_.get()) std::memmove(buffer_.get(), s->next_in, left);
    size_t got = 0;
    if (!ended_ && left < kStep) {
      if (!source_.Read(buffer_.get() + left, kStep - left, &got)) return false;
      ended_ = got == 0;
    }
    s->next_in = buffer_.get();
    s->avail_in = static_cast<uInt>(left + got);
    return true;
  }
  bool ended() const { return ended_; }

 private:
  Source& source_;
  std::unique_ptr<uint8_t[]> buffer_;
  bool ended_ = false;
};

// After a stream's end: kNone when nothing follows, or when another gzip
// member follows (*again is then set), else the trailing bytes.
Failure AfterStreamEnd(Input& input, z_stream* s, Format format, bool* again) {
  *again = false;
  // Two bytes tell a gzip member; read until they are there or none come.
  while (s->avail_in < 2 && !input.ended()) {
    if (!input.Refill(s)) return Failure::kSystem;
  }
  if (s->avail_in == 0) return Failure::kNone;
  if (format == Format::kGZip && formats::StartsGZipMember(s->next_in, s->avail_in)) {
    *again = true;
    return Failure::kNone;
  }
  return Failure::kTrailingBytes;
}

Failure InflateFailure(int ret, const z_stream* s) {
  switch (ret) {
    case Z_NEED_DICT:
      return Failure::kNeedsDictionary;
    case Z_MEM_ERROR:
      return Failure::kZLibMemory;
    case Z_DATA_ERROR:
      return zlibconvert::DataFailure(s->msg);
    default:
      return Failure::kCorrupt;
  }
}

}  // namespace

Failure Compress(Source& source, Sink& sink, Format format, int level, uint64_t* written) {
  *written = 0;
  if (level < -1 || level > 9) return Failure::kBadLevel;
  std::unique_ptr<uint8_t[]> in(new uint8_t[kStep]), out(new uint8_t[kStep]);
  Deflater deflater;
  const int init = deflater.Started(deflateInit2(
      deflater.get(), level, Z_DEFLATED, formats::WindowBits(format), 8, Z_DEFAULT_STRATEGY));
  if (init != Z_OK) return init == Z_MEM_ERROR ? Failure::kZLibMemory : Failure::kBadLevel;
  z_stream* s = deflater.get();
  for (int ret = Z_OK; ret != Z_STREAM_END;) {
    size_t got = 0;
    if (!source.Read(in.get(), kStep, &got)) return Failure::kSystem;
    s->next_in = in.get();
    s->avail_in = static_cast<uInt>(got);
    const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      s->next_out = out.get();
      s->avail_out = static_cast<uInt>(kStep);
      ret = deflate(s, flush);
      if (ret == Z_STREAM_ERROR) return Failure::kCorrupt;
      const size_t made = kStep - s->avail_out;
      if (made && !sink.Write(out.get(), made)) return Failure::kSystem;
      *written += made;
    } while (s->avail_out == 0);
  }
  return Failure::kNone;
}

Failure Decompress(Source& source, Sink& sink, Format format, uint64_t limit, uint64_t* written) {
  *written = 0;
  std::unique_ptr<uint8_t[]> out(new uint8_t[kStep]);
  Input input(source);
  Inflater inflater;
  z_stream* s = inflater.get();
  // Two bytes tell gzip from zlib, however few each read gives.
  while (s->avail_in < 2 && !input.ended()) {
    if (!input.Refill(s)) return Failure::kSystem;
  }
  if (s->avail_in == 0) return Failure::kCutShort;
  format = formats::Resolve(format, s->next_in, s->avail_in);
  const uint8_t* first = s->next_in;
  const uInt firstCount = s->avail_in;
  const int init = inflater.Started(inflateInit2(s, formats::WindowBits(format)));
  if (init != Z_OK) return init == Z_MEM_ERROR ? Failure::kZLibMemory : Failure::kCorrupt;
  s->next_in = const_cast<Bytef*>(first);
  s->avail_in = firstCount;
  for (;;) {
    if (s->avail_in == 0 && !input.ended() && !input.Refill(s)) return Failure::kSystem;
    const uInt room = static_cast<uInt>(std::min<uint64_t>(kStep, limit - *written));
    s->next_out = out.get();
    s->avail_out = room;
    const int ret = inflate(s, Z_NO_FLUSH);
    const size_t made = room - s->avail_out;
    if (made && !sink.Write(out.get(), made)) return Failure::kSystem;
    *written += made;
    if (ret == Z_OK) continue;
    if (ret == Z_BUF_ERROR) {
      // No progress: the input ran out, or the limit was reached.
      if (s->avail_in == 0 && !input.ended()) continue;
      return s->avail_in == 0 ? Failure::kCutShort : Failure::kTooLarge;
    }
    if (ret != Z_STREAM_END) return InflateFailure(ret, s);
    bool again = false;
    const Failure after = AfterStreamEnd(input, s, format, &again);
    if (!again) return after;
    inflateReset(s);
  }
}

}  // namespace corvane::zstreams

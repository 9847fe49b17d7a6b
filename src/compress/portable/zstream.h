// An owner for a zlib stream: ended on every path out of a scope once its
// init call succeeded.
//
//   Deflater deflater;
//   if (deflater.Started(deflateInit2(deflater.get(), ...)) != Z_OK) ...
#pragma once

#include <zlib.h>

namespace corvane {

template <decltype(&inflateEnd) End>
class ZStream {
 public:
  ZStream() = default;
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
  ~ZStream() {
    if (ready_) End(&stream_);
  }
  // Takes the result of the stream's init call: Z_OK means it is ended here.
  int Started(int ret) {
    ready_ = ret == Z_OK;
    return ret;
  }
  z_stream* get() { return &stream_; }
  z_stream* operator->() { return &stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

using Deflater = ZStream<deflateEnd>;
using Inflater = ZStream<inflateEnd>;

}  // namespace corvane

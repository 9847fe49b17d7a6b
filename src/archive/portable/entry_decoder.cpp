/*
 * Streams one entry's bytes from a ByteSource into a ByteSink, either as a plain copy or through
 * raw inflate, and passes every decoded chunk through CheckedOutput before it is written.
 * CheckedOutput keeps the running count and CRC-32 and refuses output beyond the directory's size.
 * It charges the shared Budget and applies the ratio limit against the compressed bytes consumed
 * so far. Finish compares the count and the CRC once the data ends. DecodeEntry picks the path by
 * method and sizes both buffers to the entry.
 */
#include "archive/portable/entry_decoder.h"

#include <zlib.h>

#include <memory>

#include "compress/portable/zstream.h"

namespace corvane::zip {

namespace {
constexpr size_t kChunk = 256 * 1024;

// Counts, checks the limits and computes the CRC of what goes to the sink.
class CheckedOutput {
 public:
  CheckedOutput(const Entry& entry, ByteSink& sink, const Limits& limits)
      : entry_(entry), sink_(sink), limits_(limits) {}

  DecodeResult Put(const uint8_t* data, size_t count, uint64_t consumed) {
    if (count == 0) return DecodeResult::kOk;
    // Checked before the budget is charged, so an entry that runs past its declared size fails
    // with kSizeMismatch and takes nothing.
    if (count > entry_.size - produced_) return DecodeResult::kSizeMismatch;
    if (limits_.budget && !limits_.budget->Take(count)) return DecodeResult::kBudgetExceeded;
    produced_ += count;
    // With maxRatio 1000 and 2 MiB produced, this fails unless at least 2097 compressed bytes were
    // consumed; the first kRatioFreeBytes are exempt.
    if (limits_.maxRatio != 0 && produced_ > kRatioFreeBytes &&
        produced_ / limits_.maxRatio > consumed) {
      return DecodeResult::kRatioExceeded;
    }
    // The CRC covers only bytes that passed every limit, taken before the write so it matches what
    // the sink was given.
    crc_ = crc32_z(crc_, data, count);
    return sink_.Write(data, count) ? DecodeResult::kOk : DecodeResult::kWriteFailed;
  }

  DecodeResult Finish() const {
    if (produced_ != entry_.size) return DecodeResult::kSizeMismatch;
    if (crc_ != entry_.crc) return DecodeResult::kCrcMismatch;
    return DecodeResult::kOk;
  }

  uint64_t produced() const { return produced_; }

 private:
  const Entry& entry_;
  ByteSink& sink_;
  const Limits& limits_;
  uint64_t produced_ = 0;
  uLong crc_ = crc32_z(0, nullptr, 0);
};

// A buffer for up to `wanted` bytes: small entries get small buffers.
size_t BufferSize(uint64_t wanted) {
  // Small entries get one byte more than they need (10 gives 11, 0 gives 1, 1 MiB gives 256 KiB),
  // so even an empty entry's buffer has room for a read or an inflate call.
  return static_cast<size_t>(wanted < kChunk ? wanted + 1 : kChunk);
}

DecodeResult CopyStored(ByteSource& source, CheckedOutput& out, uint8_t* buffer, size_t size) {
  uint64_t consumed = 0;
  for (;;) {
    size_t got = 0;
    if (!source.Read(buffer, size, &got)) return DecodeResult::kReadFailed;
    // A read of zero bytes ends the stored data; Finish then catches an entry that came up short.
    if (got == 0) return out.Finish();
    consumed += got;
    const DecodeResult put = out.Put(buffer, got, consumed);
    if (put != DecodeResult::kOk) return put;
  }
}

DecodeResult Inflate(ByteSource& source, CheckedOutput& out, uint8_t* input, size_t inputSize,
                     uint8_t* output, size_t outputSize) {
  corvane::Inflater stream;
  // Negative window bits select raw deflate, with no zlib header or trailer, as zip entries store
  // it.
  if (stream.Started(inflateInit2(stream.get(), -MAX_WBITS)) != Z_OK) return DecodeResult::kCorrupt;
  uint64_t consumed = 0;
  bool sourceDone = false;
  for (;;) {
    // New input is read only once zlib has used all of the last block, and never after the source
    // reported its end.
    if (stream->avail_in == 0 && !sourceDone) {
      size_t got = 0;
      if (!source.Read(input, inputSize, &got)) return DecodeResult::kReadFailed;
      sourceDone = got == 0;
      stream->next_in = input;
      stream->avail_in = static_cast<uInt>(got);
    }
    stream->next_out = output;
    stream->avail_out = static_cast<uInt>(outputSize);
    const uInt before = stream->avail_in;
    const int status = inflate(stream.get(), Z_NO_FLUSH);
    consumed += before - stream->avail_in;
    // Z_BUF_ERROR only means that no progress was possible in this call, so the loop goes on; the
    // test below ends it when no more input can come.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      return DecodeResult::kCorrupt;
    }
    const size_t made = outputSize - stream->avail_out;
    const DecodeResult put = out.Put(output, made, consumed);
    if (put != DecodeResult::kOk) return put;
    if (status == Z_STREAM_END) return out.Finish();
    // No progress with the input used up: the stream ends early.
    if (made == 0 && stream->avail_in == 0 && sourceDone) return DecodeResult::kCorrupt;
  }
}
}  // namespace

bool Budget::Take(uint64_t count) {
  uint64_t left = left_.load();
  do {
    if (count > left) return false;
  } while (!left_.compare_exchange_weak(left, left - count));
  return true;
}

DecodeResult DecodeEntry(const Entry& entry, ByteSource& source, ByteSink& sink,
                         const Limits& limits, uint64_t* produced) {
  *produced = 0;
  if (entry.IsEncrypted()) return DecodeResult::kEncrypted;
  if (entry.method != kMethodStored && entry.method != kMethodDeflate) {
    return DecodeResult::kUnsupportedMethod;
  }
  const size_t inputSize = BufferSize(entry.compressedSize);
  const size_t outputSize = BufferSize(entry.size);
  std::unique_ptr<uint8_t[]> buffers(new uint8_t[inputSize + outputSize]);
  CheckedOutput out(entry, sink, limits);
  const DecodeResult result =
      entry.method == kMethodStored
          ? CopyStored(source, out, buffers.get(), inputSize)
          : Inflate(source, out, buffers.get(), inputSize, buffers.get() + inputSize, outputSize);
  *produced = out.produced();
  return result;
}

const char* DescribeDecodeResult(DecodeResult result) {
  switch (result) {
    case DecodeResult::kOk:
      return "no error";
    case DecodeResult::kEncrypted:
      return "the entry is encrypted, which is not supported";
    case DecodeResult::kUnsupportedMethod:
      return "the entry's compression method is not supported (only stored and deflate are)";
    case DecodeResult::kCorrupt:
      return "the compressed data is corrupt";
    case DecodeResult::kSizeMismatch:
      return "the data's size does not match the size in the archive";
    case DecodeResult::kCrcMismatch:
      return "the CRC-32 does not match: the data is damaged";
    case DecodeResult::kRatioExceeded:
      return "the data expands more than the MaxRatio limit allows";
    case DecodeResult::kBudgetExceeded:
      return "the data is larger than the MaxTotalSize limit allows";
    case DecodeResult::kReadFailed:
      return "the archive could not be read";
    case DecodeResult::kWriteFailed:
      return "the data could not be written";
  }
  return "unknown failure";
}

}  // namespace corvane::zip

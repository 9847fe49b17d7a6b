// Decodes one entry's data as it streams from the archive to its
// destination: stored or deflate, with the size and CRC-32 checked against
// the central directory and the limits on expansion checked as bytes come
// out, so that no archive can make the decoder write more than it allows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "archive/portable/zip_records.h"

namespace corvane::zip {

// Where the entry's compressed bytes come from: Read gives up to count bytes
// (0 at the end of the entry's data); false on a read failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool Read(uint8_t* buffer, size_t count, size_t* got) = 0;
};

// Where the decoded bytes go; false on a write failure.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const uint8_t* data, size_t count) = 0;
};

// The bytes that one call may still produce, shared by every entry it
// decodes (on any thread): each takes what it writes before writing it, so
// the limit holds for what is really written, whatever the directory says.
class Budget {
 public:
  explicit Budget(uint64_t bytes) : left_(bytes) {}
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;
  // Takes count bytes; false, taking nothing, when fewer are left.
  bool Take(uint64_t count);
  uint64_t left() const { return left_.load(); }

 private:
  std::atomic<uint64_t> left_;
};

// Expansion limits: an entry may produce at most maxRatio times the
// compressed bytes read so far (checked once it has produced more than
// kRatioFreeBytes), and at most what budget has left (no limit when null).
struct Limits {
  uint64_t maxRatio = 1000;
  Budget* budget = nullptr;
};
constexpr uint64_t kRatioFreeBytes = 1u << 20;

enum class DecodeResult {
  kOk,
  kEncrypted,
  kUnsupportedMethod,
  kCorrupt,       // the deflate data is invalid or ends early
  kSizeMismatch,  // more or fewer bytes than the directory says
  kCrcMismatch,
  kRatioExceeded,
  kBudgetExceeded,
  kReadFailed,
  kWriteFailed,
};

// Decodes entry from source (its data, compressedSize bytes) into sink.
// *produced receives the bytes written to the sink.
DecodeResult DecodeEntry(const Entry& entry, ByteSource& source, ByteSink& sink,
                         const Limits& limits, uint64_t* produced);

// The failure in words, for an error message.
const char* DescribeDecodeResult(DecodeResult result);

}  // namespace corvane::zip

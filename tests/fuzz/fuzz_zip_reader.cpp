// Any bytes as an archive: reading the directory and decoding every entry
// never crashes or hangs, stays within the expansion limits, and every name
// the extraction rule accepts is made of plain names only (nothing that
// could lead out of the target folder). Nothing is written to disk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/portable/directory_reader.h"
#include "archive/portable/entry_decoder.h"
#include "archive/portable/safe_path.h"

namespace {
using namespace corvane::zip;

class Bytes : public RandomAccess {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override {
    if (offset > size_ || count > size_ - offset) return false;
    std::memcpy(buffer, data_ + offset, count);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

class Slice : public ByteSource {
 public:
  Slice(const uint8_t* data, uint64_t size) : data_(data), left_(size) {}
  bool Read(uint8_t* buffer, size_t count, size_t* got) override {
    *got = static_cast<size_t>(std::min<uint64_t>(count, left_));
    std::memcpy(buffer, data_, *got);
    data_ += *got;
    left_ -= *got;
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t left_;
};

class Counter : public ByteSink {
 public:
  uint64_t total = 0;
  bool Write(const uint8_t*, size_t count) override {
    total += count;
    return true;
  }
};

void CheckPath(const Entry& entry) {
  const SafePath path = MakeSafePath(entry);
  if (path.refusal) return;
  if (path.parts.empty()) std::abort();
  for (const std::u16string& part : path.parts) {
    if (part.empty() || part == u"." || part == u"..") std::abort();
    for (char16_t c : part) {
      if (c == u'/' || c == u'\\' || c == u':' || c < 0x20) std::abort();
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes file(data, size);
  Directory directory;
  std::string why;
  if (!ReadDirectory(file, &directory, &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  constexpr uint64_t kBudget = 8u << 20;
  Budget budget(kBudget);
  Limits limits;
  limits.budget = &budget;
  for (const Entry& entry : directory.entries) {
    CheckPath(entry);
    uint64_t offset = 0;
    if (!LocateData(file, entry, directory.directoryOffset, &offset, &why)) continue;
    if (offset + entry.compressedSize > size) std::abort();
    Slice source(data + offset, entry.compressedSize);
    Counter sink;
    uint64_t produced = 0;
    const DecodeResult result = DecodeEntry(entry, source, sink, limits, &produced);
    if (sink.total != produced || produced > kBudget || produced > entry.size) std::abort();
    if (result == DecodeResult::kOk && produced != entry.size) std::abort();
  }
  return 0;
}

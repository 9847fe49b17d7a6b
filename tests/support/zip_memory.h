// Archives and data in memory for the tests of the zip code (native and
// under Wine) and its fuzzer: the writer's output file and the reader's
// random access over the same bytes, a source that reads a string and a
// sink that collects what it is given.
#pragma once

#include <cstring>
#include <string>

#include "archive/portable/archive_writer.h"
#include "archive/portable/directory_reader.h"
#include "archive/portable/entry_decoder.h"

namespace corvane::zip {

class MemoryArchive : public OutputFile, public RandomAccess {
 public:
  std::string bytes;
  bool WriteAt(uint64_t offset, const void* data, size_t count) override {
    if (offset > bytes.size()) return false;
    if (offset + count > bytes.size()) bytes.resize(offset + count);
    std::memcpy(&bytes[offset], data, count);
    return true;
  }
  bool SetSize(uint64_t size) override {
    bytes.resize(size);
    return true;
  }
  uint64_t Size() const override { return bytes.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override {
    if (offset > bytes.size() || count > bytes.size() - offset) return false;
    std::memcpy(buffer, bytes.data() + offset, count);
    return true;
  }
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data) : data_(std::move(data)) {}
  bool Read(uint8_t* buffer, size_t count, size_t* got) override {
    *got = std::min(count, data_.size() - at_);
    std::memcpy(buffer, data_.data() + at_, *got);
    at_ += *got;
    return true;
  }

 private:
  std::string data_;
  size_t at_ = 0;
};

class StringSink : public ByteSink {
 public:
  std::string data;
  bool Write(const uint8_t* bytes, size_t count) override {
    data.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
};

}  // namespace corvane::zip

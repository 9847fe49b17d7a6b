// What a run keeps of a program's output: the first bytes of each stream up
// to a limit, and whether the program wrote more than that. Also the length
// of the part of UTF-8 text that ends on a whole character, so that text cut
// at the limit does not end in a broken character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace corvane {

// Bytes of each stream that a run keeps unless told otherwise: 16 MiB.
constexpr std::size_t kDefaultMaxOutput = 16u * 1024u * 1024u;

class CappedOutput {
 public:
  explicit CappedOutput(std::size_t limit) : limit_(limit) {}

  // Keeps what still fits under the limit and counts the rest as cut.
  void Append(const char* data, std::size_t count);

  const std::string& bytes() const { return bytes_; }
  // Hands the kept bytes over; truncated() and written() stay as they were.
  std::string TakeBytes() {
    kept_ += bytes_.size();
    std::string taken = std::move(bytes_);
    bytes_.clear();
    return taken;
  }
  bool truncated() const { return written_ > kept_ + bytes_.size(); }
  // Every byte the program wrote, kept or not.
  std::uint64_t written() const { return written_; }

 private:
  std::size_t limit_;
  std::string bytes_;
  std::size_t kept_ = 0;  // bytes handed over by TakeBytes
  std::uint64_t written_ = 0;
};

// The length of the longest prefix of data that does not end inside a
// UTF-8 sequence: a lead byte at the end whose continuation bytes are missing
// is left out. Bytes that are not UTF-8 at all are kept as they are.
std::size_t CompleteUtf8Length(const char* data, std::size_t size);

}  // namespace corvane

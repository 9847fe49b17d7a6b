// The growing text buffer in which a log header or one log line is composed
// before it is written with one write call, and the URL encoder that the
// buffer applies to logged values on request.
#pragma once

#include <cstddef>

namespace corvane::log {

// Simple URL encoding of bytes: a space becomes '+'; '%', '+' and every byte
// below 0x20 become '%' and two uppercase hexadecimal digits; every other
// byte, 0x7F to 0xFF included, stays as it is.
std::size_t UrlEncodedLength(const char* text, std::size_t length);
// Writes the encoding of text into out (UrlEncodedLength bytes); returns the
// end of what was written.
char* UrlEncode(const char* text, std::size_t length, char* out);

class LineBuffer {
 public:
  static constexpr std::size_t kFirstGrowth = 256;
  static constexpr std::size_t kGrowthStep = 256;

  // The separator is written before each item; the buffer does not own it.
  // The first item is written without it.
  explicit LineBuffer(const char* separator = "", std::size_t separatorLength = 0)
      : separator_(separator), separatorLength_(separatorLength) {}
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer();

  // Adds one item: the separator (unless suppressed), then length bytes of
  // text (length < 0: up to the terminating zero), URL-encoded when encode is
  // set. An absent text or one whose first byte is zero adds nothing, not
  // even the separator; a text of length 0 with a nonzero first byte adds the
  // separator alone.
  void Append(const char* text, std::ptrdiff_t length, bool encode = false);

  void SetSeparator(const char* separator, std::size_t length) {
    separator_ = separator;
    separatorLength_ = length;
  }
  const char* separator() const { return separator_; }
  std::size_t separatorLength() const { return separatorLength_; }
  // The next item is written without the separator.
  void SuppressSeparator() { suppress_ = true; }

  // True when a growth could not be allocated: the contents are incomplete
  // and must not be written. Later appends do nothing.
  bool failed() const { return failed_; }
  // Marks the contents incomplete (memory for an item ran out elsewhere).
  void MarkFailed() { failed_ = true; }
  const char* data() const { return text_; }
  std::size_t size() const { return used_; }
  std::size_t capacity() const { return capacity_; }

 private:
  // Makes room for needed bytes in all; false (and failed_) when it cannot.
  bool Reserve(std::size_t needed);

  char* text_ = nullptr;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  const char* separator_;
  std::size_t separatorLength_;
  bool suppress_ = true;
  bool failed_ = false;
};

// Heap memory for the log's texts (std::malloc; release with std::free).
// Null when memory is exhausted or the test seam below refuses.
void* AllocateBytes(std::size_t bytes);

// Test seam: when set, consulted before each heap allocation of the log's
// texts and buffers with its size; returning true makes that allocation fail
// as if memory were exhausted.
using AllocationFailer = bool (*)(std::size_t bytes);
void SetAllocationFailerForTest(AllocationFailer failer);

}  // namespace corvane::log

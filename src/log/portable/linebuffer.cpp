/*
 * Implements the buffer growth and URL encoding declared in the header, and the heap allocator for
 * the log's texts. AllocateBytes and Reserve both read the atomically stored test failer before
 * allocating, so a test can make any allocation fail. Append sizes the encoded text first,
 * reserves once for separator and text, then copies. Once a growth fails, failed_ stays set and
 * later appends do nothing.
 */
#include "log/portable/linebuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace corvane::log {

namespace {
std::atomic<AllocationFailer> g_failer{nullptr};

bool Escaped(unsigned char c) { return c < 0x20 || c == '%' || c == '+'; }
}  // namespace

void SetAllocationFailerForTest(AllocationFailer failer) { g_failer.store(failer); }

void* AllocateBytes(size_t bytes) {
  const AllocationFailer failer = g_failer.load();
  if (failer && failer(bytes)) return nullptr;
  // A zero-byte request asks for one byte, so it gives a block rather than a possible null from
  // std::malloc(0).
  return std::malloc(bytes ? bytes : 1);
}

size_t UrlEncodedLength(const char* text, size_t length) {
  size_t n = length;
  for (size_t i = 0; i < length; ++i) {
    // Each escaped byte takes three bytes instead of one: "a%b" (3) becomes "a%25b" (5).
    if (Escaped(static_cast<unsigned char>(text[i]))) n += 2;
  }
  return n;
}

char* UrlEncode(const char* text, size_t length, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      *out++ = '+';
    } else if (Escaped(c)) {
      *out++ = '%';
      *out++ = kHex[c >> 4];
      *out++ = kHex[c & 15];
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  return out;
}

LineBuffer::~LineBuffer() { std::free(text_); }

bool LineBuffer::Reserve(size_t needed) {
  if (failed_) return false;
  if (needed <= capacity_) return true;
  // Grow by one step, or straight to the needed size when that is more.
  const size_t step = capacity_ == 0 ? kFirstGrowth : kGrowthStep;
  // From capacity 0, needing 10 gives 256; from 256, needing 1000 gives max(512, 1000) = 1000.
  size_t grown = capacity_ + step;
  if (grown < needed) grown = needed;
  const AllocationFailer failer = g_failer.load();
  char* block =
      (failer && failer(grown)) ? nullptr : static_cast<char*>(std::realloc(text_, grown));
  if (!block) {
    failed_ = true;
    return false;
  }
  text_ = block;
  capacity_ = grown;
  return true;
}

void LineBuffer::Append(const char* text, std::ptrdiff_t length, bool encode) {
  if (!text || text[0] == '\0' || failed_) return;
  const size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  const size_t textBytes = encode ? UrlEncodedLength(text, count) : count;
  const size_t separatorBytes = suppress_ ? 0 : separatorLength_;
  // Sizes near the address space's end cannot be allocated anyway.
  constexpr size_t kLimit = static_cast<size_t>(-1) / 4;
  // Each term stays at most a quarter of SIZE_MAX, so the sum passed to Reserve cannot wrap.
  if (textBytes > kLimit || separatorBytes > kLimit || used_ > kLimit) {
    failed_ = true;
    return;
  }
  if (!Reserve(used_ + separatorBytes + textBytes)) return;
  if (separatorBytes) std::memcpy(text_ + used_, separator_, separatorBytes);
  used_ += separatorBytes;
  if (encode) {
    UrlEncode(text, count, text_ + used_);
  } else if (count) {
    std::memcpy(text_ + used_, text, count);
  }
  used_ += textBytes;
  // Cleared only when an item is written, so a skipped empty item leaves the next one without a
  // separator.
  suppress_ = false;
}

}  // namespace corvane::log

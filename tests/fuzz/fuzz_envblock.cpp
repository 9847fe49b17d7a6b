// Environment blocks built from arbitrary text are well formed: every entry
// non-empty and NUL-ended, the block ended by an empty entry, no character
// lost but separators; joining the block and building again is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "process/portable/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(&text[0], data, text.size() * 2);
  const std::u16string block = corvane::BuildEnvironmentBlock(text.data(), text.size());

  if (block.size() < 2 || block[block.size() - 1] != u'\0' || block[block.size() - 2] != u'\0')
    std::abort();
  // Entries: non-empty, no LF inside, ended by the first empty entry at the end.
  std::size_t kept = 0;
  std::size_t i = 0;
  if (block.size() == 2) {
    i = 2;
  } else {
    while (block[i] != u'\0') {
      const std::size_t end = block.find(u'\0', i);
      for (std::size_t k = i; k < end; ++k) {
        if (block[k] == u'\n') std::abort();
      }
      kept += end - i;
      i = end + 1;
    }
    ++i;
  }
  if (i != block.size()) std::abort();
  // Only separators go: LF, NUL and the CR of each CR LF.
  std::size_t separators = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == u'\n' || text[k] == u'\0') ++separators;
    if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') ++separators;
  }
  if (kept + separators != text.size()) std::abort();

  // The same characters as a system block: joining never reads past the
  // limit and the joined text builds the block the entries came from.
  const std::u16string joined = corvane::JoinEnvironmentBlock(text.data(), text.size());
  const std::u16string again = corvane::BuildEnvironmentBlock(joined.data(), joined.size());
  // Expected: the system block's entries, as far as the limit allows.
  std::u16string expected;
  bool hasLineFeed = false;
  for (std::size_t k = 0; k < text.size() && text[k] != u'\0';) {
    while (k < text.size() && text[k] != u'\0') {
      hasLineFeed |= text[k] == u'\n';
      expected.push_back(text[k++]);
    }
    expected.push_back(u'\0');
    ++k;
  }
  if (expected.empty()) expected.push_back(u'\0');
  expected.push_back(u'\0');
  // Entries that hold a line feed themselves split; the system's never do.
  if (!hasLineFeed && again != expected) std::abort();
  return 0;
}

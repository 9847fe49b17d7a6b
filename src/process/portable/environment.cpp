/*
 * Converts environment text both ways: BuildEnvironmentBlock turns script text into the block a
 * new process takes, while JoinEnvironmentBlock and FindEnvironmentValue walk a system block entry
 * by entry and never read past limit.
 */
#include "process/portable/environment.h"

namespace corvane {

std::u16string BuildEnvironmentBlock(const char16_t* text, std::size_t length) {
  std::u16string block;
  block.reserve(length + 2);
  std::size_t start = 0;
  // The loop runs one past the text so the last entry, which has no separator, is flushed at i ==
  // length: "A=1\r\nB=2" gives "A=1", NUL, "B=2", NUL, then the closing NUL.
  for (std::size_t i = 0; i <= length; ++i) {
    const bool end = i == length;
    if (!end && text[i] != u'\n' && text[i] != u'\0') continue;
    std::size_t stop = i;
    // CR LF: the CR belongs to the separator.
    if (!end && text[i] == u'\n' && stop > start && text[stop - 1] == u'\r') --stop;
    if (stop > start) {
      block.append(text + start, stop - start);
      block.push_back(u'\0');
    }
    start = i + 1;
  }
  // Without entries the block would be one NUL; this extra NUL makes the empty environment's two.
  if (block.empty()) block.push_back(u'\0');
  block.push_back(u'\0');
  return block;
}

std::u16string JoinEnvironmentBlock(const char16_t* block, std::size_t limit) {
  std::u16string joined;
  std::size_t i = 0;
  while (i < limit && block[i] != u'\0') {
    std::size_t end = i;
    while (end < limit && block[end] != u'\0') ++end;
    if (!joined.empty()) joined += u"\r\n";
    joined.append(block + i, end - i);
    i = end + 1;
  }
  return joined;
}

bool FindEnvironmentValue(const char16_t* block, std::size_t limit, std::u16string_view name,
                          SameNameFunction sameName, std::u16string_view* value) {
  std::size_t i = 0;
  while (i < limit && block[i] != u'\0') {
    std::size_t end = i;
    while (end < limit && block[end] != u'\0') ++end;
    const std::u16string_view entry(block + i, end - i);
    // Searching from index 1 keeps a leading '=' in the name, so "=C:=C:\\" is named "=C:".
    const std::size_t equals = entry.find(u'=', 1);
    if (equals != std::u16string_view::npos && sameName(entry.substr(0, equals), name)) {
      *value = entry.substr(equals + 1);
      return true;
    }
    i = end + 1;
  }
  return false;
}

}  // namespace corvane

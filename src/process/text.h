// Text between automation strings and the system's ANSI functions.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <vector>

namespace corvane {

// A string argument as ANSI text, up to its first NUL character; a null
// string stays none (get() is null), an empty one is an empty text.
class AnsiArg {
 public:
  explicit AnsiArg(BSTR text);
  const char* get() const { return null_ ? nullptr : buffer_.data(); }
  char* writable() { return null_ ? nullptr : buffer_.data(); }

 private:
  bool null_;
  std::vector<char> buffer_;
};

// length ANSI characters (or up to the NUL when length < 0) as a new string;
// null when the string cannot be allocated.
BSTR BstrFromAnsi(const char* text, int length = -1);

}  // namespace corvane

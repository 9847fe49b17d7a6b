// String arguments as ANSI text for the system's "A" functions.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>

namespace corvane {

// A string argument as ANSI text in memory of the call, converted up to the
// string's first NUL. A null string stays a null pointer, which the system
// reads as "none"; an empty string is an empty text. A secret's buffer is
// wiped before it is freed, on every path.
class AnsiText {
 public:
  enum class Kind { Plain, Secret };
  explicit AnsiText(BSTR text, Kind kind = Kind::Plain);
  AnsiText(const AnsiText&) = delete;
  AnsiText& operator=(const AnsiText&) = delete;
  ~AnsiText();

  const char* get() const { return buffer_; }
  char* writable() { return buffer_; }
  bool nullOrEmpty() const { return !buffer_ || !buffer_[0]; }
  // 0, or the system error code of a failed conversion
  // (ERROR_NOT_ENOUGH_MEMORY when the buffer could not be had).
  DWORD error() const { return error_; }

  // Called with a secret's buffer right after it is wiped, before it is
  // freed: a test seam (null in the product).
  using WipeObserver = void (*)(const char* buffer, std::size_t size);
  static void SetWipeObserverForTest(WipeObserver observer);

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  DWORD error_ = 0;
  Kind kind_;
};

// length ANSI characters (or up to the NUL when length < 0) as a new string;
// null when the string cannot be allocated.
BSTR BstrFromAnsi(const char* text, int length = -1);

}  // namespace corvane

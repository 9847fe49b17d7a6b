/*
 * Converts between BSTRs and the ANSI code page: AnsiArg keeps a NUL-ended ANSI copy of a BSTR, or
 * notes that it was null, and BstrFromAnsi builds a BSTR from ANSI bytes.
 */
#include "process/text.h"

#include <cwchar>

namespace corvane {

AnsiArg::AnsiArg(BSTR text) : null_(text == nullptr) {
  if (null_) return;
  const size_t chars = wcslen(text);
  // Two bytes per character covers every ANSI code page, plus the NUL.
  buffer_.assign(chars * 2 + 2, '\0');
  if (chars > 0) {
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(chars), buffer_.data(),
                        static_cast<int>(buffer_.size() - 1), nullptr, nullptr);
  }
}

BSTR BstrFromAnsi(const char* text, int length) {
  // A negative length means the text ends at its NUL; a count that fails, giving 0, still yields
  // an empty BSTR.
  if (length < 0) length = lstrlenA(text);
  if (length == 0) return SysAllocStringLen(L"", 0);
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  BSTR result = SysAllocStringLen(nullptr, chars > 0 ? chars : 0);
  if (result && chars > 0) MultiByteToWideChar(CP_ACP, 0, text, length, result, chars);
  return result;
}

}  // namespace corvane

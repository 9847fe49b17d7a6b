/*
 * Turns string arguments into ANSI code page text in LocalAlloc memory, and ANSI text back into
 * strings. The constructor measures with a first WideCharToMultiByte call, allocates that many
 * bytes, converts with a second call and keeps a system error code when a step fails. The
 * destructor wipes a Secret buffer and shows it to the test observer before freeing it.
 */
#include "frame/ansi.h"

namespace corvane {

namespace {
AnsiText::WipeObserver g_wipeObserver = nullptr;

// Falls back to ERROR_INVALID_PARAMETER when the system left 0, so error() is nonzero after any
// failed conversion.
DWORD ConversionError() {
  const DWORD code = GetLastError();
  return code ? code : ERROR_INVALID_PARAMETER;
}
}  // namespace

void AnsiText::SetWipeObserverForTest(WipeObserver observer) { g_wipeObserver = observer; }

AnsiText::AnsiText(BSTR text, Kind kind) : kind_(kind) {
  if (!text) return;
  // A length of -1 counts the terminating NUL, so "ab" gives a size of 3.
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    error_ = ConversionError();
    return;
  }
  buffer_ = static_cast<char*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size)));
  if (!buffer_) {
    error_ = ERROR_NOT_ENOUGH_MEMORY;
    return;
  }
  size_ = static_cast<std::size_t>(size);
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer_, size, nullptr, nullptr) <= 0) {
    error_ = ConversionError();
    // The failed second pass leaves the buffer without a known end, so it is emptied.
    buffer_[0] = '\0';
  }
}

AnsiText::~AnsiText() {
  if (!buffer_) return;
  if (kind_ == Kind::Secret) {
    SecureZeroMemory(buffer_, size_);
    if (g_wipeObserver) g_wipeObserver(buffer_, size_);
  }
  LocalFree(buffer_);
}

BSTR BstrFromAnsi(const char* text, int length) {
  if (length < 0) length = lstrlenA(text);
  if (length == 0) return SysAllocStringLen(L"", 0);
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  // A failed measurement still yields a string, an empty one.
  BSTR result = SysAllocStringLen(nullptr, chars > 0 ? chars : 0);
  if (result && chars > 0) MultiByteToWideChar(CP_ACP, 0, text, length, result, chars);
  return result;
}

}  // namespace corvane

// INIFile's failure table: the messages and codes that its reference page
// (docs/reference/INIFile.md) lists, one row each, for the texts it refuses
// to write. Names that hold a NUL or are too long are the frame's refusals
// (frame/names.h); the system's failures are bare codes.
#pragma once

#include <winerror.h>

#include "frame/errors.h"

namespace corvane::inifile_failures {

// A line break would end the line in the file: what follows would be read
// as another key or section.
inline constexpr FailureRow kSectionLineBreak{
    "The section name (AppName) holds a line break (CR or LF); nothing was written.", E_INVALIDARG};
inline constexpr FailureRow kKeyLineBreak{
    "The key name (KeyName) holds a line break (CR or LF); nothing was written.", E_INVALIDARG};
inline constexpr FailureRow kValueLineBreak{
    "The value (Value) holds a line break (CR or LF); nothing was written.", E_INVALIDARG};

// An ANSI file would hold a look-alike of the character instead (a
// fullwidth "=" as a real "=", which splits the key).
inline constexpr FailureRow kSectionNotRepresentable{
    "The section name (AppName) has a character that the file's ANSI code page cannot represent; "
    "nothing was written. A Unicode file (one that starts with the UTF-16 byte-order mark) takes "
    "every character.",
    HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)};
inline constexpr FailureRow kKeyNotRepresentable{
    "The key name (KeyName) has a character that the file's ANSI code page cannot represent; "
    "nothing was written. A Unicode file (one that starts with the UTF-16 byte-order mark) takes "
    "every character.",
    HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)};
inline constexpr FailureRow kValueNotRepresentable{
    "The value (Value) has a character that the file's ANSI code page cannot represent; nothing "
    "was written. A Unicode file (one that starts with the UTF-16 byte-order mark) takes every "
    "character.",
    HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)};

}  // namespace corvane::inifile_failures

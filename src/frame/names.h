// Names and paths for the system: file names, folders, programs, command
// lines and environment entries reach the wide ("W") functions as the
// UTF-16 the script wrote, never converted through the ANSI code page (where
// a character it lacks would become a look-alike: another file, a folder
// separator, a quote that adds an argument). A NUL inside a name would end
// it early at the system: such a name is refused, never cut.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <string>

namespace corvane {

// What a name is, for the description of its refusal.
enum class NameKind {
  FileName,          // "file name"
  ProgramName,       // "program name"
  CommandLine,       // "command line"
  Folder,            // "current folder"
  EnvironmentEntry,  // "environment entry"
  ProfileName,       // "section or key name"
  UserName,          // "user name"
  Domain,            // "domain"
  Password,          // "password"
  FolderName,        // "folder name"
  EntryName,         // "name in the archive"
  Pattern,           // "pattern"
};

// Whether text[0..length) holds a NUL character.
bool HoldsNul(const wchar_t* text, std::size_t length);

// A name for a wide function: a string argument itself, which ends with a
// NUL, or a name that the library composed (a folder of a given name, a
// file or pipe name of its own). A null string stays a null pointer, which
// the system reads as "none"; an empty string is an empty name. Every name
// that reaches a file-system or process function is one of these.
class NameText {
 public:
  explicit NameText(BSTR text) : NameText(text, SysStringLen(text)) {}
  // length characters, followed by a NUL; the text must outlive this object.
  NameText(const wchar_t* text, std::size_t length) : text_(text), length_(length) {}
  explicit NameText(const std::wstring& text) : NameText(text.c_str(), text.size()) {}
  // A temporary string would end before the name is used.
  explicit NameText(std::wstring&&) = delete;

  const wchar_t* get() const { return text_; }
  bool nullOrEmpty() const { return !text_ || !text_[0]; }
  // The name's length in characters (0 for a null string).
  std::size_t length() const { return length_; }
  // Whether a NUL lies inside the name, before its end.
  bool holdsNul() const { return HoldsNul(text_, length_); }

 private:
  const wchar_t* text_;
  std::size_t length_;
};

// The refusal of a name that holds a NUL: the description "The <kind> holds
// a NUL character ..." with clsid as source, and E_INVALIDARG.
HRESULT RefuseNul(REFCLSID clsid, NameKind kind);

// The longest names that the system's reference pages allow, in characters
// without the NUL: a path without the long-path prefix \\?\ (a profile
// file, a program), and a command line. Some systems end the calling
// process on a longer one instead of refusing it: such names are checked
// before the call.
constexpr std::size_t kLongestPath = MAX_PATH - 1;
constexpr std::size_t kLongestCommandLine = 32766;

// The refusal of a name longer than the system takes: the description "The
// <kind> is longer than the <limit> characters that the system takes; ..."
// with clsid as source, and E_INVALIDARG.
HRESULT RefuseLongName(REFCLSID clsid, NameKind kind, std::size_t limit);

// A name read back from a wide function as a new string: length characters,
// or up to the NUL when length is npos. Null when it cannot be allocated.
BSTR BstrFromName(const wchar_t* text, std::size_t length = std::wstring::npos);

}  // namespace corvane

// The rule that keeps extraction inside its target folder: an entry's name
// becomes a list of plain folder and file names, or is refused with the
// reason. Both '/' and '\' separate names. Refused: absolute names, UNC
// prefixes, drive letters, "..", alternate data streams (':'), device
// names (CON, NUL, COM1, ...), characters Windows does not allow in names,
// and names ending in a dot or a blank (Windows would drop those).
#pragma once

#include <string>
#include <vector>

#include "archive/portable/zip_records.h"

namespace corvane::zip {

struct SafePath {
  std::vector<std::u16string> parts;  // plain names; "." and empty parts left out
  const char* refusal = nullptr;      // why the name is refused; null when it is safe
  // A name of "." and separators only ("./"): refused as a name to add,
  // skipped by extraction (it is the target folder itself).
  bool namesNothing = false;
};

SafePath MakeSafePath(const std::u16string& entryName);

// The same for an entry, which is also refused when it is a symbolic link
// or a reparse point.
SafePath MakeSafePath(const Entry& entry);

// Whether name matches pattern: '*' any run of characters, '?' one
// character, letters A-Z in either case.
bool MatchesPattern(const std::u16string& pattern, const std::u16string& name);

}  // namespace corvane::zip

// Environment text in both directions: the block that a new process
// receives, and the one string that scripts read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Builds a well-formed Unicode environment block from text that holds
// name=value entries separated by CR LF, LF or NUL: each entry ended by a
// NUL, the block ended by one more NUL. Empty entries are dropped (an empty
// entry would end the block early); other entries are kept as given, in
// order. No entries at all give an empty environment (two NULs).
std::u16string BuildEnvironmentBlock(const char16_t* text, std::size_t length);

// Joins the entries of a system (Unicode) environment block (NUL-ended entries, ended
// by an empty entry) with CR LF between them, no separator after the last.
// Reads at most limit characters, so a block that lacks its end cannot be
// overrun; the scan stops at the empty entry.
std::u16string JoinEnvironmentBlock(const char16_t* block, std::size_t limit);

// The value of the first entry of a system environment block (as above,
// read up to limit characters) whose name is `name`, as the system's
// lookup finds it: an entry's name ends at its first '=' after the first
// character (so the drive entries "=C:=C:\\" have names of their own).
// sameName compares two names (the system ignores case). False when no entry
// has that name.
using SameNameFunction = bool (*)(std::u16string_view a, std::u16string_view b);
bool FindEnvironmentValue(const char16_t* block, std::size_t limit, std::u16string_view name,
                          SameNameFunction sameName, std::u16string_view* value);

}  // namespace corvane

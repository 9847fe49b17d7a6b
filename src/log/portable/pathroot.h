// The root of a Windows file name, and the folders after it: what the log
// must make before it can create a file in a folder that does not exist.
#pragma once

#include <cstddef>

namespace corvane::log {

// Tells whether a byte starts a double-byte character in the ANSI code page
// the name is written in (its second byte may look like a separator). Null
// when the code page has no double-byte characters.
using LeadByteTest = bool (*)(unsigned char byte);

// Bytes of path[0..length) that belong to its root, which no one can make:
//   "C:\" and "C:"                 a drive with or without its separator
//   "\\server\share\"              a UNC share (also "\\server\share" alone)
//   "\\?\C:\", "\\?\UNC\s\h\"      the same behind the \\?\ or \\.\ prefix
//   "\"                            the root of the current drive
//   nothing                        a relative name
// '\' and '/' both separate. A name cut short inside its root (such as
// "\\server") is root as a whole.
std::size_t PathRootLength(const char* path, std::size_t length, LeadByteTest isLead);

// The position of the first separator at or after from that ends a folder
// name, or length when there is none. Call it first with from =
// PathRootLength(...) and then with the last result + 1: each result is
// where one folder of the path ends (the last name, which has no separator
// after it, is the file). from must be the start of a character.
std::size_t NextFolderEnd(const char* path, std::size_t length, std::size_t from,
                          LeadByteTest isLead);

}  // namespace corvane::log

// A file's bytes as they are on disk, read and written past every object of
// the library: what a test prepares and what it finds afterwards.
#pragma once

#include <string>
#include <string_view>

namespace corvane::test {

// The file's bytes; `missing` when it cannot be opened (it does not exist).
std::string ReadRaw(const std::wstring& path, std::string_view missing = "<missing>");
// Each byte of the path as one UTF-16 unit (ASCII and Latin-1 paths).
std::string ReadRaw(const std::string& path, std::string_view missing = "<missing>");

// Replaces the file with bytes: false when it could not be written whole.
bool WriteRaw(const std::wstring& path, std::string_view bytes);
bool WriteRaw(const std::string& path, std::string_view bytes);

}  // namespace corvane::test

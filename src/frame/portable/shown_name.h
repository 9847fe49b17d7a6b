// A name or value as an error description shows it, for every class: in
// double quotes, a NUL written as \0 (so that nothing after it is lost), and
// at most kShownLength units of it (never half a surrogate pair), with "..."
// after a longer one, so that a description stays short whatever the caller
// passed (some script engines take time that grows with the square of a
// description's length).
#pragma once

#include <cstddef>
#include <string>

namespace corvane {

constexpr std::size_t kShownLength = 300;
std::u16string ShowName(const std::u16string& name);

}  // namespace corvane

// Removing a folder tree that a test or a bench row made (Windows paths,
// UTF-16): files first, then each folder. Failures are ignored: what could
// not be removed is left, as a test's scratch folder may be.
#pragma once

#include <string>

namespace corvane::test {

void RemoveTree(const std::wstring& path);

}  // namespace corvane::test

// Owners of the log's heap memory (log::AllocateBytes, which is
// std::malloc): texts, names and converted values.
#pragma once

#include <cstdlib>

#include "frame/raii.h"

namespace corvane {

template <class T>
void FreeLogMemory(T* memory) {
  std::free(memory);
}
using LogBytes = UniqueResource<char*, FreeLogMemory<char>>;
using LogName = UniqueResource<wchar_t*, FreeLogMemory<wchar_t>>;

}  // namespace corvane

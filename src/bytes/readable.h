// How many of a ByteArray's bytes its members may touch.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace corvane {

// The object's length, but never more than the elements that the array
// really holds. The length comes from the first bound alone; an array of
// several dimensions of which another one is empty holds fewer bytes than
// that bound counts.
inline LONG ReadableBytes(const SAFEARRAY* array, LONG length) {
  if (!array || length <= 0) return 0;
  unsigned long long total = 1;
  for (USHORT d = 0; d < array->cDims; ++d) {
    total *= array->rgsabound[d].cElements;
    if (total < static_cast<unsigned long long>(length)) return static_cast<LONG>(total);
  }
  return length;
}

}  // namespace corvane

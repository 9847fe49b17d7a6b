// UTF-8 both ways: any bytes decode; what is well-formed comes back byte
// for byte, what is not is refused or replaced into well-formed text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame/portable/utf8.h"

namespace {
using corvane::utf8::LoneSurrogate;

void Check(bool condition) {
  if (!condition) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace utf8 = corvane::utf8;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool wellFormed = utf8::IsWellFormed(bytes.data(), bytes.size());
  std::u16string strict;
  Check(utf8::Decode(bytes.data(), bytes.size(), LoneSurrogate::kRefuse, &strict) == wellFormed);
  if (wellFormed) Check(utf8::Encoded(strict, LoneSurrogate::kRefuse) == bytes);
  const std::string replaced =
      utf8::Encoded(utf8::Decoded(bytes, LoneSurrogate::kReplace), LoneSurrogate::kReplace);
  Check(utf8::IsWellFormed(replaced.data(), replaced.size()));
  // Kept surrogates come back as the same units.
  const std::u16string kept = utf8::Decoded(bytes, LoneSurrogate::kKeep);
  Check(utf8::Decoded(utf8::Encoded(kept, LoneSurrogate::kKeep), LoneSurrogate::kKeep) == kept);
  return 0;
}

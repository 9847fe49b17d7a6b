/*
 * Both directions call the UTF-8 codec under kKeep, so an unpaired surrogate becomes its
 * three-byte form and reads back as the same unit.
 */
#include "frame/portable/namebytes.h"

#include "frame/portable/utf8.h"

namespace corvane {

std::string NameToBytes(const char16_t* text, std::size_t length) {
  std::string out;
  utf8::Encode(text, length, utf8::LoneSurrogate::kKeep, &out);
  return out;
}

std::u16string NameFromBytes(const char* bytes, std::size_t length) {
  std::u16string out;
  utf8::Decode(bytes, length, utf8::LoneSurrogate::kKeep, &out);
  return out;
}

}  // namespace corvane

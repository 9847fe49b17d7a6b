// Descriptions of texts that could not be read as bytes.
#include "bytes/portable/text_decoding.h"

#include <cstdio>

namespace corvane {

std::string DescribeRefusal(TextForm form, const TextDecodeResult& result, uint32_t character) {
  const std::string prefix =
      form == TextForm::kBase64 ? "Invalid Base64 text: " : "Invalid hexadecimal text: ";
  // A result that stops in the middle of a byte names no character, so the character argument is
  // ignored here.
  if (result.status == TextDecodeResult::kIncomplete) {
    return prefix + (form == TextForm::kBase64 ? "a single digit is left over at the end."
                                               : "odd number of digits.");
  }
  char shown[16];
  // The space 0x20 falls outside this range and is shown as U+0020, like control characters.
  if (character >= 0x21 && character <= 0x7E) {
    std::snprintf(shown, sizeof shown, "\"%c\"", static_cast<char>(character));
  } else {
    std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(character));
  }
  char text[96];
  // The position is 0-based in the result and 1-based in the text: index 4 is reported as position
  // 5.
  std::snprintf(text, sizeof text, "the character %s at position %llu is not allowed.", shown,
                static_cast<unsigned long long>(result.position) + 1);
  return prefix + text;
}

}  // namespace corvane

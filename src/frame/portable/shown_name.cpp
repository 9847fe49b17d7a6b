/*
 * Copies up to kShownLength units between double quotes, writing each NUL as \0 and adding ...
 * when units were left out.
 */
#include "frame/portable/shown_name.h"

namespace corvane {

std::u16string ShowName(const std::u16string& name) {
  std::size_t shownLength = name.size() > kShownLength ? kShownLength : name.size();
  // A pair cut in two would leave half a character.
  const char16_t last = shownLength ? name[shownLength - 1] : u'\0';
  // Example: for 400 units with a high surrogate at index 299, 299 units are shown.
  if (shownLength < name.size() && last >= 0xD800 && last <= 0xDBFF) --shownLength;
  std::u16string shown = u"\"";
  for (std::size_t i = 0; i < shownLength; ++i) {
    if (name[i] == u'\0') {
      shown += u"\\0";
      continue;
    }
    shown.push_back(name[i]);
  }
  shown += name.size() > shownLength ? u"...\"" : u"\"";
  return shown;
}

}  // namespace corvane

/*
 * Splits an entry name on '/' and '\'. Forms that concern the whole name (empty, a leading
 * separator, a drive letter) are refused before any part is looked at. Each part then goes through
 * CheckPart, which tests "..", ':', forbidden characters, a trailing dot or blank, and device
 * names, in that order. The first refusal clears the parts and ends the work. A name of dots and
 * separators only gets no parts and namesNothing. MatchesPattern is a separate wildcard test used
 * on leaf names.
 */
#include "archive/portable/safe_path.h"

namespace corvane::zip {

namespace {
bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Only ASCII letters change case; every other character is compared as it is.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with superscript digits),
// CONIN$ and CONOUT$, with or without an extension.
bool IsDeviceName(const std::u16string& part) {
  std::u16string base;
  for (char16_t c : part) {
    if (c == u'.') break;
    base.push_back(Upper(c));
  }
  while (!base.empty() && base.back() == u' ') base.pop_back();
  for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
    if (base == device) return true;
  }
  if (base.size() != 4) return false;
  const std::u16string prefix = base.substr(0, 3);
  if (prefix != u"COM" && prefix != u"LPT") return false;
  const char16_t digit = base[3];
  return (digit >= u'0' && digit <= u'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

bool IsForbiddenCharacter(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

const char* CheckPart(const std::u16string& part) {
  if (part == u"..") return "it leads out of the folder with \"..\"";
  for (char16_t c : part) {
    if (c == u':') return "it names an alternate data stream (':')";
    if (IsForbiddenCharacter(c)) return "it holds a character that file names cannot have";
  }
  // part is never empty here, because MakeSafePath skips empty parts before calling, so back() has
  // a character.
  if (part.back() == u'.' || part.back() == u' ') {
    return "a name in it ends with a dot or a blank";
  }
  if (IsDeviceName(part)) return "it names a device";
  return nullptr;
}
}  // namespace

SafePath MakeSafePath(const std::u16string& name) {
  SafePath result;
  if (name.empty()) {
    result.refusal = "the name is empty";
    return result;
  }
  if (IsSeparator(name[0])) {
    result.refusal =
        name.size() > 1 && IsSeparator(name[1]) ? "it is a UNC path" : "it is an absolute path";
    return result;
  }
  if (name.size() >= 2 && name[1] == u':' && Upper(name[0]) >= u'A' && Upper(name[0]) <= u'Z') {
    result.refusal = "it starts with a drive letter";
    return result;
  }
  size_t start = 0;
  // The <= lets a final empty part after a trailing separator be taken: "a//b/" yields a and b,
  // and the empty parts are skipped.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::u16string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (const char* why = CheckPart(part)) {
      result.parts.clear();
      result.refusal = why;
      return result;
    }
    result.parts.push_back(part);
  }
  if (result.parts.empty()) {
    result.refusal = "it names no file or folder";
    result.namesNothing = true;
  }
  return result;
}

SafePath MakeSafePath(const Entry& entry) {
  if (entry.IsLink()) {
    SafePath result;
    result.refusal = "it is a symbolic link";
    return result;
  }
  return MakeSafePath(entry.name);
}

bool MatchesPattern(const std::u16string& pattern, const std::u16string& name) {
  // The usual greedy match with one point to go back to after a '*'.
  size_t p = 0, n = 0, starP = std::u16string::npos, starN = 0;
  while (n < name.size()) {
    // Example: "*.txt" against "a.txt". The star records its place, '.' fails against 'a', the
    // match retries one character later, and the rest then matches.
    if (p < pattern.size() && (pattern[p] == u'?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace corvane::zip

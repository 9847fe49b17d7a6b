// The character-set name lookup that the DLL runs (the system's
// case-insensitive comparison on the name's ANSI form), checked against the
// portable ASCII lookup over every table name, its case variants, and a
// seeded sweep of near misses and random texts.
// Label: heapcheck (makes, copies, resizes or slices arrays and buffers)
#include <cstdint>
#include <string>
#include <vector>

#include "bytes/charset.h"
#include "bytes/portable/charset_names.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

constexpr LONG kNone = -12345;

// What the DLL should find: the whole name's ANSI form, looked up with ASCII
// letter case ignored. A name with a NUL inside is none, and so is one with
// a character that the ANSI code page lacks: its best-fit look-alike (a
// dotless i read as "i") must not resolve.
LONG Expected(const std::wstring& name) {
  if (name.find(L'\0') != std::wstring::npos) return kNone;
  char ansi[256];
  BOOL lookAlike = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, ansi,
                                    sizeof ansi, nullptr, &lookAlike);
  if (n <= 0 || n > 64 || lookAlike) return kNone;  // no name of the table is this long
  return CodePageFromAsciiName(ansi, kNone);
}

// A small deterministic generator, so that a failure repeats.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  size_t Below(size_t n) { return n ? Next() % n : 0; }
};

// Characters that near misses are made of: separators, digits, letters,
// letters that best-fit conversion would turn into ASCII ones (and which
// therefore make no name), and non-ASCII letters of the ANSI code page.
const wchar_t kAlphabet[] = L"-_.: 0189aeiosuxzAEIOSUXZ\u00e9\u00c9\u0131\u0130\u017f\uff21\u00df";

TEST(CharSetLookup, TheDllsComparisonAgreesWithTheTable) {
  const CharSetName* names = CharSetNames();
  std::vector<std::wstring> inputs;
  Random random{12345};
  for (size_t i = 0; i < CharSetNameCount(); ++i) {
    const std::wstring name = Widen(names[i].name);
    std::wstring upper = name, mixed = name;
    for (size_t k = 0; k < name.size(); ++k) {
      upper[k] = static_cast<wchar_t>(towupper(name[k]));
      if (k % 2) mixed[k] = upper[k];
    }
    inputs.insert(inputs.end(), {name, upper, mixed, name + L" ", L" " + name, name + L"x"});
    inputs.push_back(name.substr(0, name.size() - 1));
    inputs.push_back(name + std::wstring(1, L'\0') + L"tail");  // no name: a NUL inside
    inputs.push_back(name + std::wstring(1, L'\0'));            // nor a NUL at its end
    // Near misses: one character dropped, replaced or inserted.
    for (int m = 0; m < 3; ++m) {
      std::wstring missed = name;
      const size_t at = random.Below(missed.size());
      const wchar_t c = kAlphabet[random.Below(wcslen(kAlphabet))];
      if (m == 0) missed.erase(at, 1);
      if (m == 1) missed[at] = c;
      if (m == 2) missed.insert(at, 1, c);
      inputs.push_back(missed);
    }
  }
  for (int i = 0; i < 500; ++i) {
    std::wstring text(1 + random.Below(12), L' ');
    for (wchar_t& c : text) c = kAlphabet[random.Below(wcslen(kAlphabet))];
    inputs.push_back(text);
  }
  inputs.push_back(L"");
  inputs.push_back(std::wstring(100, L'a'));
  int found = 0;
  for (const std::wstring& input : inputs) {
    const LONG expected = Expected(input);
    UniqueBstr text(SysAllocStringLen(input.data(), static_cast<UINT>(input.size())));
    EXPECT_EQ(CodePageFromName(text.get(), kNone), expected)
        << std::string(input.begin(), input.end());
    found += expected != kNone;
  }
  // Every table name and its case variants resolve, at least.
  EXPECT_GE(found, static_cast<int>(3 * CharSetNameCount()));
}

}  // namespace
}  // namespace corvane::test

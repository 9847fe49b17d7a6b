// Member names found without regard to case, as late-bound callers write
// them (VBScript ignores case: scripts write `ba.length` and `k.run`). The
// declared names are ASCII; the letters A to Z are folded to lower case, and
// a name with any character outside ASCII is neither kept nor found here
// (the type information compares those by the system's rules).
//
// A lookup folds the caller's name and hashes it in one pass, then compares
// it with the one kept name of that hash and length: as fast as a lookup of
// the exact case in a hash map, and it allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class FoldedNames {
 public:
  // Longer names are neither kept nor found.
  static constexpr std::size_t kLongest = 64;

  // Keeps a declared name with its id. Two names that fold alike with
  // different ids are both dropped: neither is found.
  void Add(std::u16string_view name, int32_t id);
  // The id of a NUL-terminated name in any case; false when it is not kept.
  bool Find(const char16_t* name, int32_t* id) const;
  void Clear();

 private:
  struct Slot {
    const char16_t* text = nullptr;  // folded, in text_; null: a free slot
    uint32_t hash = 0;
    uint32_t length = 0;
    int32_t id = 0;
    bool ambiguous = false;
  };
  // The slot of a folded name, or the free slot where it would go.
  Slot& SlotOf(const char16_t* folded, uint32_t length, uint32_t hash);
  void Grow();

  std::deque<std::u16string> text_;  // elements never move: slots point into them
  std::vector<Slot> slots_;          // a power of two, at most half of them used
  std::size_t used_ = 0;
};

}  // namespace corvane

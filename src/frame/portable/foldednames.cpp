/*
 * Add folds a declared name to lower case and hashes it with FNV-1a in the same pass. It then
 * copies the name into text_ and records it in an open-addressing table that is probed linearly.
 * Find folds and hashes the caller's NUL-terminated name without copying it, and walks the same
 * probe sequence. Grow doubles the table before it gets more than half full, so every probe
 * reaches a free slot.
 */
#include "frame/portable/foldednames.h"

namespace corvane {

namespace {

constexpr uint32_t kHashStart = 2166136261u;  // FNV-1a
constexpr uint32_t kHashFactor = 16777619u;

char16_t Folded(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Folds and hashes up to the name's end or `length` units, whichever comes
// first; the length, or 0 when the name is empty, longer than kLongest or
// holds a character outside ASCII. out (kLongest units) gets the folded
// name when given.
std::size_t FoldAndHash(const char16_t* name, std::size_t length, uint32_t* hash, char16_t* out) {
  uint32_t h = kHashStart;
  std::size_t n = 0;
  for (; n < length && name[n]; ++n) {
    const char16_t c = name[n];
    // The check at unit kLongest fires only when more units follow, so a 64-unit name is kept and
    // a 65th unit gives 0.
    if (n == FoldedNames::kLongest || c > 0x7F) return 0;
    const char16_t f = Folded(c);
    if (out) out[n] = f;
    h = (h ^ f) * kHashFactor;
  }
  *hash = h;
  return n;
}

}  // namespace

FoldedNames::Slot& FoldedNames::SlotOf(const char16_t* folded, uint32_t length, uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  // The loop ends because Add grows the table before it is half full, so every probe path meets a
  // free slot.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.text) return slot;
    if (slot.hash == hash && slot.length == length &&
        std::u16string_view(slot.text, length) == std::u16string_view(folded, length)) {
      return slot;
    }
  }
}

void FoldedNames::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.resize(old.empty() ? 64 : 2 * old.size());
  for (const Slot& slot : old) {
    // Slots are copied whole, ambiguous flag included, and text_ is left untouched, so the copied
    // pointers stay valid.
    if (slot.text) SlotOf(slot.text, slot.length, slot.hash) = slot;
  }
}

void FoldedNames::Add(std::u16string_view name, int32_t id) {
  char16_t folded[kLongest];
  uint32_t hash = 0;
  const std::size_t length = FoldAndHash(name.data(), name.size(), &hash, folded);
  // A length short of name.size() means an embedded NUL, a name that is too long or a non-ASCII
  // character; none of these is kept, and neither is an empty name.
  if (length != name.size() || length == 0) return;
  // Example: with 64 slots and 32 used, the 33rd name gives 2 * 33 = 66 > 64 and doubles the table
  // to 128 first. The very first Add grows the empty table to 64.
  if (2 * (used_ + 1) > slots_.size()) Grow();
  Slot& slot = SlotOf(folded, static_cast<uint32_t>(length), hash);
  if (slot.text) {
    if (slot.id != id) slot.ambiguous = true;
    return;
  }
  text_.emplace_back(folded, length);
  slot = {text_.back().data(), hash, static_cast<uint32_t>(length), id, false};
  ++used_;
}

bool FoldedNames::Find(const char16_t* name, int32_t* id) const {
  uint32_t hash = 0;
  const std::size_t length = FoldAndHash(name, SIZE_MAX, &hash, nullptr);
  if (length == 0 || slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.text) return false;
    if (slot.hash != hash || slot.length != length) continue;
    std::size_t k = 0;
    while (k < length && Folded(name[k]) == slot.text[k]) ++k;
    if (k < length) continue;
    if (slot.ambiguous) return false;
    *id = slot.id;
    return true;
  }
}

void FoldedNames::Clear() {
  slots_.clear();
  text_.clear();
  used_ = 0;
}

}  // namespace corvane

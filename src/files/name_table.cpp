/*
 * Stores names in a vector and finds them by linear probing from the low bits of a hash. find, add
 * and grow share slotOf, which needs a non-empty slot array with a free slot in it; add ensures
 * both by growing before it probes.
 */
#include "files/name_table.hpp"

#include <algorithm>
#include <functional>

#include "text/ascii_text.hpp"

namespace drvlib::files {

namespace {

// Must be a power of two: doubling keeps it one, and slotOf masks with size minus one.
constexpr std::size_t kFewestSlots = 16;

std::uint64_t hashOf(std::string_view upper) {
  return std::hash<std::string_view>{}(upper);
}

std::uint64_t hashBits(std::uint64_t hash) { return hash >> 32; }

}  // namespace

std::size_t NameTable::slotOf(std::string_view upper,
                              std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot slot = slots_[at];
    const auto place = static_cast<std::uint32_t>(slot);
    // A free slot ends the search; names are never removed singly, so no probe chain is broken.
    if (place == 0) return at;
    if ((slot >> 32) == hashBits(hash) && names_[place - 1].upper == upper) {
      return at;
    }
  }
}

const std::string* NameTable::find(std::string_view upper) const {
  // Also covers a table whose slot array is still empty.
  if (names_.empty()) return nullptr;
  const auto place =
      static_cast<std::uint32_t>(slots_[slotOf(upper, hashOf(upper))]);
  return place == 0 ? nullptr : &names_[place - 1].host;
}

void NameTable::add(const std::string& name) {
  std::string upper = text::upperAscii(name);
  // With 16 slots the ninth name grows the table, as 18 exceeds 16. Growing later would invalidate
  // the slot reference below.
  if ((names_.size() + 1) * 2 > slots_.size()) {
    grow(std::max(kFewestSlots, slots_.size() * 2));
  }
  const std::uint64_t hash = hashOf(upper);
  Slot& slot = slots_[slotOf(upper, hash)];
  const auto place = static_cast<std::uint32_t>(slot);
  if (place != 0) {
    std::string& kept = names_[place - 1].host;
    if (name < kept) kept = name;
    return;
  }
  names_.push_back({std::move(upper), name});
  // The size after the push is the new name's place plus one.
  slot = (hashBits(hash) << 32) | static_cast<Slot>(names_.size());
}

void NameTable::clear() {
  names_.clear();
  slots_.assign(slots_.size(), 0);
}

void NameTable::reserve(std::size_t count) {
  std::size_t slotCount = kFewestSlots;
  while (slotCount < count * 2) slotCount *= 2;
  if (slotCount > slots_.size()) grow(slotCount);
  names_.reserve(count);
}

void NameTable::grow(std::size_t slotCount) {
  slots_.assign(slotCount, 0);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::uint64_t hash = hashOf(names_[i].upper);
    slots_[slotOf(names_[i].upper, hash)] =
        (hashBits(hash) << 32) | static_cast<Slot>(i + 1);
  }
}

}  // namespace drvlib::files

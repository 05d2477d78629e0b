// A directory's names by their upper-cased form, for the case-insensitive
// lookups of a kept listing. Open addressing over one array of slots, each
// holding a name's hash and its place among the names: a lookup of a name
// that is not there (the common case: a new file) reads one slot, and the
// names lie in one array, not in a node each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::files {

class NameTable {
 public:
  // Takes in the host name `name` under its upper-cased form; of two host
  // names with one upper-cased form, the first in byte order stays.
  void add(const std::string& name);
  // The host name kept for the upper-cased name `upper`, or nullptr.
  const std::string* find(std::string_view upper) const;

  std::size_t size() const { return names_.size(); }
  void clear();
  // Room for `count` names without growing.
  void reserve(std::size_t count);

 private:
  struct Name {
    std::string upper;
    std::string host;
  };
  // A slot: the hash's upper 32 bits, then the name's place plus one (0: an
  // empty slot).
  using Slot = std::uint64_t;

  // The slot that holds `upper`, or the empty one where it would go.
  std::size_t slotOf(std::string_view upper, std::uint64_t hash) const;
  void grow(std::size_t slotCount);

  std::vector<Name> names_;
  std::vector<Slot> slots_;  // a power of two, at most half of them used
};

}  // namespace drvlib::files

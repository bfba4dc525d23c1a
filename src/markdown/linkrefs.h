// Link reference definitions by label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv::markdown {

class Arena;

// A link reference definition; its text lives in the LinkRefs that holds it.
struct LinkRef {
  std::string_view Dest;
  std::string_view Title;
};

// Definitions keyed by normalised label (NormalizeLabel), the first of a
// label kept, in the order they were added. A document may define a million
// labels: entries sit in one array and an open-addressed index of hashes
// points into it, so a look-up touches two places, and the text is kept in
// an arena, so neither adding nor freeing allocates per entry. Dest and Title
// stay valid while the container lives, also across later additions.
class LinkRefs {
 public:
  using value_type = std::pair<std::string_view, LinkRef>;
  using const_iterator = std::vector<value_type>::const_iterator;

  LinkRefs();
  ~LinkRefs();
  LinkRefs(const LinkRefs& o);
  LinkRefs& operator=(const LinkRefs& o);
  LinkRefs(LinkRefs&&) noexcept;
  LinkRefs& operator=(LinkRefs&&) noexcept;

  // Adds the definition unless the label has one; whether it was added.
  bool try_emplace(std::string_view label, const LinkRef& ref) { return try_emplace(label, ref, Hash(label)); }
  // The same with the label's Hash, for a caller that asked for it early.
  bool try_emplace(std::string_view label, const LinkRef& ref, uint64_t hash);
  // The hash of a label; the memory its look-up will read is fetched
  // meanwhile, so work done before the look-up hides the wait for it.
  uint64_t Hash(std::string_view label) const;
  // nullptr when the label has no definition.
  const LinkRef* find(std::string_view label) const;
  bool contains(std::string_view label) const { return find(label) != nullptr; }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  // Where label's hash leads: its entry's slot, or the empty slot it would take.
  size_t probe(std::string_view label, uint64_t hash) const;
  void grow();

  std::vector<value_type> entries_;
  // Per slot: the upper half of the hash and 1 + the entry's index; 0 when
  // empty. A power of two long (at most 2^32), at most half full; a label
  // starts at the slot its hash's top bits name.
  std::vector<uint64_t> slots_;
  int shift_ = 64;
  std::unique_ptr<Arena> text_;
};

}  // namespace kiv::markdown

/*
 * Stores link reference definitions in an insertion-ordered array of entries plus an
 * open-addressed hash index of slots, with all label and text bytes copied into an arena created
 * on first insert. Each slot packs the upper 32 bits of the label's hash with one plus the entry's
 * index. Look-ups start at the slot named by the hash's top bits and probe linearly. The index is
 * rebuilt from the slots alone when it doubles.
 */
#include "markdown/linkrefs.h"

#include <bit>
#include <functional>

#include "markdown/ast.h"

namespace kiv::markdown {

namespace {

uint64_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }

// A slot keeps the hash's upper half, where its index comes from too, so the
// index grows without hashing a label again.
uint64_t tagOf(uint64_t hash) { return hash & 0xFFFFFFFF00000000u; }

}  // namespace

// The default move operations carry the arena across, so the views held in entries stay valid in
// the moved-to object.
LinkRefs::LinkRefs() = default;
LinkRefs::~LinkRefs() = default;
LinkRefs::LinkRefs(LinkRefs&&) noexcept = default;
LinkRefs& LinkRefs::operator=(LinkRefs&&) noexcept = default;

// Re-adding each entry in order copies its text into this object's own arena, so no view points
// into o.
LinkRefs::LinkRefs(const LinkRefs& o) {
  for (const auto& [label, ref] : o) try_emplace(label, ref);
}

LinkRefs& LinkRefs::operator=(const LinkRefs& o) {
  if (this != &o) {
    // The copy is built before anything is replaced, so if copying throws, *this is unchanged.
    LinkRefs copy(o);
    *this = std::move(copy);
  }
  return *this;
}

size_t LinkRefs::probe(std::string_view label, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  // Linear probing always ends, because grow keeps the table at most half full and so some slot is
  // 0.
  for (size_t i = static_cast<size_t>(hash >> shift_);; i = (i + 1) & mask) {
    uint64_t s = slots_[i];
    if (s == 0) return i;
    // The tag is compared first, so the string compare runs only when the upper hash halves match.
    if (tagOf(s) == tagOf(hash) && entries_[static_cast<uint32_t>(s) - 1].first == label) return i;
  }
}

void LinkRefs::grow() {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
  // With 16 slots shift_ is 60, so the top 4 bits of a hash pick the start slot.
  shift_ = 64 - std::countr_zero(slots_.size());
  const size_t mask = slots_.size() - 1;
  for (uint64_t s : old) {
    if (s == 0) continue;
    // shift_ is at least 32, so shifting the slot value drops the stored index and yields the same
    // start slot as the full hash.
    size_t i = static_cast<size_t>(s >> shift_);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

uint64_t LinkRefs::Hash(std::string_view label) const {
  const uint64_t hash = hashOf(label);
  if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<size_t>(hash >> shift_)]);
  return hash;
}

bool LinkRefs::try_emplace(std::string_view label, const LinkRef& ref, uint64_t hash) {
  // The 9th entry into 16 slots gives 18 > 16, so the table grows to 32 first; an empty table goes
  // straight to 16.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  size_t i = probe(label, hash);
  if (slots_[i] != 0) return false;
  if (text_ == nullptr) text_ = std::make_unique<Arena>();
  entries_.emplace_back(text_->Save(label), LinkRef{text_->Save(ref.Dest), text_->Save(ref.Title)});
  slots_[i] = tagOf(hash) | static_cast<uint32_t>(entries_.size());
  return true;
}

const LinkRef* LinkRefs::find(std::string_view label) const {
  // This also covers the state after clear, where slots_ is empty and probe would read past it.
  if (entries_.empty()) return nullptr;
  uint64_t s = slots_[probe(label, hashOf(label))];
  return s == 0 ? nullptr : &entries_[static_cast<uint32_t>(s) - 1].second;
}

void LinkRefs::clear() {
  entries_.clear();
  slots_.clear();
  shift_ = 64;
  // Freeing the arena leaves every Dest and Title view handed out earlier dangling.
  text_.reset();
}

}  // namespace kiv::markdown

/*
 * Records buffer edits as undo steps. record adds an edit to the open group, extending the last
 * edit when the new text continues it. commitIfIdle then closes the group, folding it into the
 * previous step when it follows within kMergeWindow and mergeable agrees; BeginGroup and EndGroup
 * hold one command's edits in a single group. Undo and Redo replay a group backward or forward
 * through the buffer's raw insert and delete, moving it between done_ and undone_. Group ids name
 * texts, and settle sets the modified flag by comparing the current id with savedId_.
 */
#include "buffer/undo.h"

#include <algorithm>
#include <cassert>

namespace kiv::buffer {

namespace {

constexpr auto kMergeWindow = std::chrono::milliseconds(700);

bool hasNewline(std::string_view s) { return s.find('\n') != std::string_view::npos; }

}  // namespace

void UndoStack::append(group& g, editKind kind, Pos at, std::string_view text, int64_t runes) {
  assert(runes >= 0 && runes <= kRuneMask);
  edit e;
  e.at = at;
  e.off = g.pool.size();
  e.bytes = static_cast<uint32_t>(text.size());
  e.runes = static_cast<uint32_t>(runes) | (kind == editKind::deletion ? 0x80000000u : 0) |
            (hasNewline(text) ? 0x40000000u : 0);
  g.pool.append(text);
  g.edits.push_back(e);
}

Pos UndoStack::advance(Pos at, std::string_view text, int64_t runes) {
  auto nl = text.rfind('\n');
  if (nl == std::string_view::npos) return {at.Line, at.Col + runes};
  auto lines = static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
  return {at.Line + lines, RuneCount(text.substr(nl + 1))};
}

void UndoStack::record(editKind kind, Pos at, std::string_view text) {
  // Any new change ends the redo history.
  undone_.clear();
  time_point t = now();
  if (!open_) {
    open_.emplace();
    open_->id = nextId_++;
    open_->stamp = t;
    open_->openExplic = depth_ > 0;
    open_->curBefore = haveCursor_ ? pendingCursor_ : at;
    // A noted cursor belongs to one group; a later group without a fresh
    // note starts where its own first change is.
    haveCursor_ = false;
  }
  group& g = *open_;
  int64_t runes = RuneCount(text);
  // Typing and forward deletion continue the previous edit's text; joining
  // them keeps a long run of keystrokes cheap.
  if (!g.edits.empty() && !hasNewline(text)) {
    edit& last = g.edits.back();
    // For insertion, typing "d" at column 4 joins an insertion of "abc" made at column 1 (1 + 3 =
    // 4); for deletion, repeated forward deletes stay at one column.
    bool joins = last.kind() == kind && !last.newline() && last.at.Line == at.Line && last.length() + runes <= kRuneMask &&
                 ((kind == editKind::insertion && last.at.Col + last.length() == at.Col) ||
                  (kind == editKind::deletion && last.at.Col == at.Col));
    if (joins) {
      g.pool.append(text);
      last.bytes += static_cast<uint32_t>(text.size());
      last.runes += static_cast<uint32_t>(runes);
      g.stamp = t;
      // At depth 0 every record closes its group at once, so a group stays open only between
      // BeginGroup and EndGroup.
      if (depth_ == 0) commitIfIdle(t);
      return;
    }
  }
  append(g, kind, at, text, runes);
  g.stamp = t;
  if (depth_ == 0) commitIfIdle(t);
}

bool UndoStack::mergeable(const group& prev, const group& next) const {
  // A sealed group holds the saved point, so merging into it would change the text its id names.
  if (prev.sealed || prev.openExplic || next.openExplic || prev.edits.empty() || next.edits.empty()) return false;
  const edit& p = prev.edits.back();
  const edit& n = next.edits.front();
  if (p.kind() != n.kind()) return false;
  if (p.newline() || n.newline()) return false;
  if (p.at.Line != n.at.Line) return false;
  if (p.kind() == editKind::insertion) return p.at.Col + p.length() == n.at.Col;
  // Backspace merges when the new deletion ends where the last began: one character deleted at
  // column 4 after one at column 5.
  return n.at.Col + n.length() == p.at.Col || n.at.Col == p.at.Col;
}

void UndoStack::commitIfIdle(time_point t) {
  if (!open_) return;
  // Folding keeps prev's id and curBefore and takes next's curAfter.
  if (!done_.empty() && t - done_.back().stamp < kMergeWindow && mergeable(done_.back(), *open_)) {
    group& prev = done_.back();
    const group& next = *open_;
    for (const edit& e : next.edits) {
      std::string_view text = next.text(e);
      edit& last = prev.edits.back();
      // The last edit's text must end the pool, or appending would extend some other edit's bytes.
      bool joins = !e.newline() && last.kind() == e.kind() && last.at.Line == e.at.Line && !last.newline() &&
                   last.length() + e.length() <= kRuneMask &&
                   last.off + last.bytes == prev.pool.size() &&
                   ((e.kind() == editKind::insertion && last.at.Col + last.length() == e.at.Col) ||
                    (e.kind() == editKind::deletion && last.at.Col == e.at.Col));
      if (joins) {
        prev.pool.append(text);
        last.bytes += e.bytes;
        last.runes += static_cast<uint32_t>(e.length());
      } else {
        append(prev, e.kind(), e.at, text, e.length());
      }
    }
    prev.stamp = t;
    prev.curAfter = next.curAfter;
    open_.reset();
    return;
  }
  done_.push_back(std::move(*open_));
  open_.reset();
}

void UndoStack::BeginGroup() {
  if (depth_ == 0) commitIfIdle(now());
  ++depth_;
}

void UndoStack::EndGroup() {
  if (depth_ == 0) return;
  // The outermost EndGroup closes the group without trying to merge; an unmatched call does
  // nothing.
  if (--depth_ == 0 && open_) {
    done_.push_back(std::move(*open_));
    open_.reset();
  }
}

void UndoStack::NoteCursor(Pos p) {
  // Inside an open group the position is where its edits leave the cursor; otherwise it becomes
  // curBefore of the next group.
  if (open_) {
    open_->curAfter = p;
  } else {
    pendingCursor_ = p;
    haveCursor_ = true;
  }
}

void UndoStack::SetCursorAfter(Pos p) {
  if (open_) open_->curAfter = p;
  else if (!done_.empty()) done_.back().curAfter = p;
}

std::optional<Pos> UndoStack::Undo() {
  // Replaying history in the middle of a command would interleave with the
  // command's own changes.
  if (buf_->ReadOnly() || depth_ > 0) return std::nullopt;
  if (open_) {
    done_.push_back(std::move(*open_));
    open_.reset();
  }
  if (done_.empty()) return std::nullopt;
  group g = std::move(done_.back());
  done_.pop_back();
  for (auto it = g.edits.rbegin(); it != g.edits.rend(); ++it) {
    std::string_view text = g.text(*it);
    // Later edits are undone first; an insertion is undone by deleting from at to where its text
    // ends.
    if (it->kind() == editKind::insertion) buf_->rawDelete(it->at, advance(it->at, text, it->length()));
    else buf_->rawInsert(it->at, text);
  }
  Pos cur = buf_->Clamp(g.curBefore);
  undone_.push_back(std::move(g));
  settle();
  return cur;
}

std::optional<Pos> UndoStack::Redo() {
  if (buf_->ReadOnly() || depth_ > 0 || undone_.empty()) return std::nullopt;
  group g = std::move(undone_.back());
  undone_.pop_back();
  for (const edit& e : g.edits) {
    std::string_view text = g.text(e);
    if (e.kind() == editKind::insertion) buf_->rawInsert(e.at, text);
    else buf_->rawDelete(e.at, advance(e.at, text, e.length()));
  }
  Pos cur;
  // A curAfter equal to Pos{} counts as not noted; then the cursor goes to the end of the last
  // insertion or to the last deletion's position.
  if (g.curAfter != Pos{}) {
    cur = buf_->Clamp(g.curAfter);
  } else if (!g.edits.empty()) {
    const edit& last = g.edits.back();
    cur = buf_->Clamp(last.kind() == editKind::insertion ? advance(last.at, g.text(last), last.length()) : last.at);
  }
  done_.push_back(std::move(g));
  settle();
  return cur;
}

void UndoStack::reset() {
  done_.clear();
  undone_.clear();
  open_.reset();
  depth_ = 0;
  // A buffer modified at reset has its disk text outside the new history; otherwise id 0, the text
  // before any group, is the saved one.
  savedId_ = buf_->modified_ ? kNever : 0;
}

uint64_t UndoStack::currentId() const {
  if (open_ && !open_->edits.empty()) return open_->id;
  // After everything is undone done_ is empty and the id is 0.
  return done_.empty() ? 0 : done_.back().id;
}

void UndoStack::settle() { buf_->modified_ = currentId() != savedId_; }

void UndoStack::MarkSaved() { savedId_ = Seal(); }

uint64_t UndoStack::Seal() {
  // Inside a bracket the text is half a step: no undo can come back to it.
  if (depth_ > 0) return kNever;
  if (open_) {
    // An open group with no edits is dropped; sealing the last group keeps later typing from
    // merging into the saved step.
    if (!open_->edits.empty()) done_.push_back(std::move(*open_));
    open_.reset();
  }
  if (!done_.empty()) done_.back().sealed = true;
  return currentId();
}

void UndoStack::MarkSavedAt(uint64_t id) {
  savedId_ = id;
  settle();
}

size_t UndoStack::Memory() const {
  auto groupBytes = [](const group& g) {
    return sizeof(group) + g.edits.capacity() * sizeof(edit) + g.pool.capacity();
  };
  size_t n = sizeof(*this) + (done_.capacity() + undone_.capacity()) * sizeof(group);
  // The group objects are already counted through the vectors' capacities, so only their heap
  // parts are added here.
  for (const group& g : done_) n += groupBytes(g) - sizeof(group);
  for (const group& g : undone_) n += groupBytes(g) - sizeof(group);
  if (open_) n += groupBytes(*open_);
  return n;
}

}  // namespace kiv::buffer

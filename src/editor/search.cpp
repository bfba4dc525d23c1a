// The view's search commands, and the search that goes through a long
// document a slice at a time.
#include "editor/search.h"

#include <algorithm>

#include "editor/view.h"

namespace kiv::editor {

// ---------------------------------------------------------------- the view

bool View::FindNext() {
  if (!Matcher || Matcher->Empty()) return false;
  // One column on from a selection's start: a selected match moves on, and
  // a match starting inside the selection can still be found.
  Pos from = HasSelection() ? Pos{SelStart().Line, SelStart().Col + 1} : Cursor;
  auto m = Buf->FindNext(Matcher.get(), from, true);
  if (!m) return false;
  LastFind = *m;
  HasLastFind = true;
  SetSelection(m->Start, m->End);
  return true;
}

bool View::FindPrev() {
  if (!Matcher || Matcher->Empty()) return false;
  auto m = Buf->FindPrev(Matcher.get(), HasSelection() ? SelStart() : Cursor, true);
  if (!m) return false;
  LastFind = *m;
  HasLastFind = true;
  SetSelection(m->Start, m->End);
  return true;
}

bool View::ReplaceCurrent(std::string_view tmpl) {
  if (Buf->ReadOnly() || !Matcher || Matcher->Empty() || !HasSelection()) return false;
  const Pos a = SelStart(), b = SelEnd();
  // Only the match the user was shown, and only while it is still one: a
  // selection made by hand, or text the query no longer finds, stays.
  bool current = HasLastFind && LastFind.Start == a && LastFind.End == b;
  if (current) {
    auto here = Buf->FindIn(Matcher.get(), a.Line, a.Line + 1, 0);
    current = std::any_of(here.begin(), here.end(), [&](const Range& r) { return r.Start == a && r.End == b; });
  }
  if (!current) {
    FindNext();
    return false;
  }
  const std::string text = Buf->Expansion(Matcher.get(), a, b, tmpl);
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  Buf->Delete(a, b);
  Cursor = text.empty() ? a : Buf->Insert(a, text);
  Buf->EndGroup();
  endEdit();
  HasLastFind = false;
  FindNext();
  return true;
}

int64_t View::ReplaceAll(std::string_view tmpl) {
  if (Buf->ReadOnly() || !Matcher || Matcher->Empty()) return 0;
  Buf->NoteCursor(Cursor);
  int64_t n = Buf->ReplaceAll(Matcher.get(), tmpl);
  Cursor = Anchor = Buf->Clamp(Cursor);
  if (n > 0) {
    Buf->SetCursorAfter(Cursor);
    HasLastFind = false;
    wantCol = -1;
  }
  return n;
}

void View::ClearSearch() {
  Matcher.reset();
  HasLastFind = false;
}

// ---------------------------------------------------------------- in slices

void IncrementalSearch::Start(const buffer::Buffer& b, std::shared_ptr<const buffer::Matcher> m, buffer::Pos from,
                              int64_t limit) {
  Stop();
  if (!m || m->Empty()) return;
  b_ = &b;
  m_ = std::move(m);
  version_ = b.Version();
  from_ = b.Clamp(from);
  limit_ = limit;
  findLine_ = from_.Line;
  findDone_ = countDone_ = false;
}

int64_t IncrementalSearch::sliceEnd(int64_t lo, int64_t hi) const {
  int64_t bytes = 0;
  while (lo < hi && bytes < kSliceBytes) bytes += b_->LineLen(lo++) + 1;
  return lo;
}

void IncrementalSearch::findStep() {
  const int64_t n = b_->LineCount();
  const buffer::Matcher* m = m_.get();
  auto finish = [&](std::optional<buffer::Range> r) {
    found_ = r;
    findDone_ = true;
  };
  if (!wrapped_ && findLine_ == from_.Line) {
    for (const buffer::Range& r : b_->FindIn(m, findLine_, findLine_ + 1, 0)) {
      if (r.Start.Col >= from_.Col) return finish(r);
    }
    findLine_++;
  } else if (!wrapped_) {
    int64_t hi = sliceEnd(findLine_, n);
    if (auto r = b_->FindIn(m, findLine_, hi, 1); !r.empty()) return finish(r.front());
    findLine_ = hi;
  } else if (findLine_ < from_.Line) {
    int64_t hi = sliceEnd(findLine_, from_.Line);
    if (auto r = b_->FindIn(m, findLine_, hi, 1); !r.empty()) return finish(r.front());
    findLine_ = hi;
  } else {
    // Round to the starting line: its matches before the starting column.
    auto r = b_->FindIn(m, from_.Line, from_.Line + 1, 1);
    return finish(!r.empty() && r.front().Start.Col < from_.Col ? std::optional(r.front()) : std::nullopt);
  }
  if (!wrapped_ && findLine_ >= n) {
    wrapped_ = true;
    findLine_ = 0;
  }
}

void IncrementalSearch::countStep() {
  const int64_t n = b_->LineCount();
  int64_t hi = sliceEnd(countLine_, n);
  count_ += static_cast<int64_t>(b_->FindIn(m_.get(), countLine_, hi, limit_ > 0 ? limit_ - count_ : 0).size());
  countLine_ = hi;
  if (hi >= n || (limit_ > 0 && count_ >= limit_)) {
    countDone_ = true;
    // Nothing anywhere: there is no first match to look for either.
    if (count_ == 0) findDone_ = true;
  }
}

bool IncrementalSearch::Step() {
  if (!Busy()) return false;
  if (!findDone_) {
    findStep();
  } else {
    countStep();
  }
  return Busy();
}

bool IncrementalSearch::Run(Clock::time_point deadline, int atLeast) {
  for (int steps = 1; Step(); steps++) {
    if (steps >= atLeast && Clock::now() >= deadline) break;
  }
  return Busy();
}

}  // namespace kiv::editor

// The view's search commands, and the search that goes through a long
// document a slice at a time.
#include "editor/search.h"

#include <algorithm>

#include "editor/view.h"

namespace kiv::editor {

// ---------------------------------------------------------------- the view

Pos View::FindFrom(int dir) const {
  if (dir <= 0) return HasSelection() ? SelStart() : Cursor;
  // One column on from a selection's start: a selected match moves on, and
  // a match starting inside the selection can still be found.
  return HasSelection() ? Pos{SelStart().Line, SelStart().Col + 1} : Cursor;
}

void View::SelectFound(const Range& m) {
  LastFind = m;
  HasLastFind = true;
  SetSelection(m.Start, m.End);
}

bool View::FindNext() {
  if (!Matcher || Matcher->Empty()) return false;
  auto m = Buf->FindNext(Matcher.get(), FindFrom(1), true);
  if (!m) return false;
  SelectFound(*m);
  return true;
}

bool View::FindPrev() {
  if (!Matcher || Matcher->Empty()) return false;
  auto m = Buf->FindPrev(Matcher.get(), FindFrom(-1), true);
  if (!m) return false;
  SelectFound(*m);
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
  return ReplaceMatches(Buf->FindAll(Matcher.get(), 0), tmpl);
}

int64_t View::ReplaceMatches(std::span<const Range> matches, std::string_view tmpl) {
  if (Buf->ReadOnly() || !Matcher || Matcher->Empty()) return 0;
  Buf->NoteCursor(Cursor);
  int64_t n = Buf->ReplaceMatches(Matcher.get(), matches, tmpl);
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

namespace {

// One past the last line of a slice of about kSliceBytes from lo, by hi.
int64_t sliceAfter(const buffer::Buffer& b, int64_t lo, int64_t hi) {
  int64_t bytes = 0;
  while (lo < hi && bytes < IncrementalSearch::kSliceBytes) bytes += b.LineLen(lo++) + 1;
  return lo;
}

// The first line of a slice of about kSliceBytes ending before hi, from lo.
int64_t sliceBefore(const buffer::Buffer& b, int64_t lo, int64_t hi) {
  int64_t bytes = 0;
  while (hi > lo && bytes < IncrementalSearch::kSliceBytes) bytes += b.LineLen(--hi) + 1;
  return hi;
}

// Steps s until it is done, or until it has taken atLeast steps and the
// deadline has passed; whether work is left.
template <class S>
bool runSteps(S& s, std::chrono::steady_clock::time_point deadline, int atLeast) {
  for (int steps = 1; s.Step(); steps++) {
    if (steps >= atLeast && std::chrono::steady_clock::now() >= deadline) break;
  }
  return s.Busy();
}

}  // namespace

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

int64_t IncrementalSearch::sliceEnd(int64_t lo, int64_t hi) const { return sliceAfter(*b_, lo, hi); }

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

bool IncrementalSearch::Run(Clock::time_point deadline, int atLeast) { return runSteps(*this, deadline, atLeast); }

// ---------------------------------------------------------------- stepping

void StepSearch::Start(const buffer::Buffer& b, std::shared_ptr<const buffer::Matcher> m, buffer::Pos from,
                       int dir) {
  Stop();
  if (!m || m->Empty()) return;
  b_ = &b;
  m_ = std::move(m);
  version_ = b.Version();
  from_ = b.Clamp(from);
  dir_ = dir > 0 ? 1 : -1;
  done_ = false;
}

void StepSearch::forwardStep() {
  const buffer::Matcher* m = m_.get();
  const int64_t n = b_->LineCount();
  auto finish = [&](std::optional<buffer::Range> r) {
    found_ = r;
    done_ = true;
  };
  switch (phase_) {
    case 0:
      for (const buffer::Range& r : b_->FindIn(m, from_.Line, from_.Line + 1, 0)) {
        if (r.Start.Col >= from_.Col) return finish(r);
      }
      phase_ = 1;
      line_ = from_.Line + 1;
      break;
    case 1:
    case 2: {
      const int64_t end = phase_ == 1 ? n : from_.Line;
      const int64_t hi = sliceAfter(*b_, line_, end);
      if (auto r = b_->FindIn(m, line_, hi, 1); !r.empty()) return finish(r.front());
      line_ = hi;
      if (line_ >= end) {
        phase_++;
        line_ = 0;
      }
      break;
    }
    default: {
      // Round to the starting line: its first match, which starts before
      // the starting column.
      auto r = b_->FindIn(m, from_.Line, from_.Line + 1, 1);
      return finish(!r.empty() && r.front().Start.Col < from_.Col ? std::optional(r.front()) : std::nullopt);
    }
  }
}

void StepSearch::backwardStep() {
  const buffer::Matcher* m = m_.get();
  const int64_t n = b_->LineCount();
  auto finish = [&](std::optional<buffer::Range> r) {
    found_ = r;
    done_ = true;
  };
  switch (phase_) {
    case 0: {
      auto here = b_->FindIn(m, from_.Line, from_.Line + 1, 0);
      for (auto it = here.rbegin(); it != here.rend(); ++it) {
        if (it->End.Col <= from_.Col) return finish(*it);
      }
      phase_ = 1;
      line_ = from_.Line;
      break;
    }
    case 1:
    case 2: {
      const int64_t stop = phase_ == 1 ? 0 : from_.Line + 1;
      const int64_t lo = sliceBefore(*b_, stop, line_);
      if (auto r = b_->FindIn(m, lo, line_, 0); !r.empty()) return finish(r.back());
      line_ = lo;
      if (line_ <= stop) {
        phase_++;
        line_ = n;
      }
      break;
    }
    default: {
      // Last of all, the starting line's matches not found above: those
      // starting at the place or running across it.
      auto here = b_->FindIn(m, from_.Line, from_.Line + 1, 0);
      for (auto it = here.rbegin(); it != here.rend(); ++it) {
        if (it->End.Col > from_.Col) return finish(*it);
      }
      return finish(std::nullopt);
    }
  }
}

bool StepSearch::Step() {
  if (!Busy()) return false;
  if (dir_ > 0) {
    forwardStep();
  } else {
    backwardStep();
  }
  return Busy();
}

bool StepSearch::Run(Clock::time_point deadline, int atLeast) { return runSteps(*this, deadline, atLeast); }

// ---------------------------------------------------------------- gathering

void MatchCollector::Start(const buffer::Buffer& b, std::shared_ptr<const buffer::Matcher> m) {
  Stop();
  if (!m || m->Empty()) return;
  b_ = &b;
  m_ = std::move(m);
  version_ = b.Version();
}

bool MatchCollector::Run(Clock::time_point deadline, int atLeast) {
  for (int steps = 1; Busy(); steps++) {
    const int64_t hi = sliceAfter(*b_, line_, b_->LineCount());
    auto found = b_->FindIn(m_.get(), line_, hi, 0);
    matches_.insert(matches_.end(), found.begin(), found.end());
    line_ = hi;
    if (steps >= atLeast && Clock::now() >= deadline) break;
  }
  return Busy();
}

}  // namespace kiv::editor

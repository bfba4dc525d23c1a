// Searching a document a part at a time: the first match after a place and
// the number of matches, found in slices so that a long document never
// keeps the keys waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/search.h"

namespace kiv::editor {

class IncrementalSearch {
 public:
  using Clock = std::chrono::steady_clock;
  // Roughly this much text is searched between two looks at the clock.
  static constexpr int64_t kSliceBytes = 1 << 20;

  IncrementalSearch() = default;

  // Starts over: the first match at or after from, wrapping around, and the
  // matches counted from the top up to limit. The buffer must outlive the
  // search or be dropped with Stop before it goes.
  void Start(const buffer::Buffer& b, std::shared_ptr<const buffer::Matcher> m, buffer::Pos from, int64_t limit);
  void Stop() { *this = IncrementalSearch(); }

  // Searches slices until both answers are known or the deadline passes,
  // but at least atLeast of them; returns whether work remains. The first
  // match is looked for first: the starting line, then a slice at a time.
  bool Run(Clock::time_point deadline, int atLeast = 1);
  // One slice; returns whether work remains.
  bool Step();

  bool Busy() const { return b_ && (!findDone_ || !countDone_); }
  bool FindDone() const { return findDone_; }
  const std::optional<buffer::Range>& Found() const { return found_; }
  bool CountDone() const { return countDone_; }
  int64_t Count() const { return count_; }
  // The buffer's version the answers belong to.
  uint64_t Version() const { return version_; }

 private:
  // One past the last line of a slice that starts at lo and ends by hi.
  int64_t sliceEnd(int64_t lo, int64_t hi) const;
  void findStep();
  void countStep();

  const buffer::Buffer* b_ = nullptr;
  std::shared_ptr<const buffer::Matcher> m_;
  uint64_t version_ = 0;
  buffer::Pos from_;
  int64_t limit_ = 0;

  // Where the search for the first match goes on: lines after from_ down
  // to the end, then from the top (wrapped_) back to from_'s line.
  int64_t findLine_ = 0;
  bool wrapped_ = false;
  bool findDone_ = true;
  std::optional<buffer::Range> found_;

  int64_t countLine_ = 0;
  int64_t count_ = 0;
  bool countDone_ = true;
};

// The next or previous match from a place, wrapping around the document,
// found a slice at a time: what Buffer::FindNext and FindPrev (with wrap)
// give, without holding the keys up when the match is far away or absent.
class StepSearch {
 public:
  using Clock = std::chrono::steady_clock;

  StepSearch() = default;

  // Starts over from from, forward when dir > 0. The buffer must outlive
  // the search or be dropped with Stop before it goes.
  void Start(const buffer::Buffer& b, std::shared_ptr<const buffer::Matcher> m, buffer::Pos from, int dir);
  void Stop() { *this = StepSearch(); }

  // Searches slices until the answer is known or the deadline passes, but
  // at least atLeast of them; returns whether work remains.
  bool Run(Clock::time_point deadline, int atLeast = 1);
  bool Step();

  bool Busy() const { return b_ && !done_; }
  // Whether a search ran to its end (and Found holds its answer).
  bool Done() const { return b_ && done_; }
  const std::optional<buffer::Range>& Found() const { return found_; }
  int Dir() const { return dir_; }
  uint64_t Version() const { return version_; }

 private:
  void forwardStep();
  void backwardStep();

  const buffer::Buffer* b_ = nullptr;
  std::shared_ptr<const buffer::Matcher> m_;
  uint64_t version_ = 0;
  buffer::Pos from_;
  int dir_ = 1;
  // 0: the starting line; 1: towards the document's end (forward) or top;
  // 2: round from the other end back to the starting line; 3: the rest of
  // the starting line.
  int phase_ = 0;
  int64_t line_ = 0;  // the next line forward, or one past it backward
  bool done_ = true;
  std::optional<buffer::Range> found_;
};

// Every match of a document, gathered a slice at a time for a replace-all
// that must not hold the keys up.
class MatchCollector {
 public:
  using Clock = std::chrono::steady_clock;

  void Start(const buffer::Buffer& b, std::shared_ptr<const buffer::Matcher> m);
  void Stop() { *this = MatchCollector(); }
  // Returns whether work remains.
  bool Run(Clock::time_point deadline, int atLeast = 1);

  bool Busy() const { return b_ && line_ < b_->LineCount(); }
  bool Done() const { return b_ && !Busy(); }
  // The buffer's version the matches belong to.
  uint64_t Version() const { return version_; }
  // In document order; valid for the buffer at Version only.
  std::vector<buffer::Range>& Matches() { return matches_; }

 private:
  const buffer::Buffer* b_ = nullptr;
  std::shared_ptr<const buffer::Matcher> m_;
  uint64_t version_ = 0;
  int64_t line_ = 0;
  std::vector<buffer::Range> matches_;
};

}  // namespace kiv::editor

// Searching a document a part at a time: the first match after a place and
// the number of matches, found in slices so that a long document never
// keeps the keys waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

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

}  // namespace kiv::editor

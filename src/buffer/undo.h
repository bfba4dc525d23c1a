// The undo history of one buffer: edits collected into groups, one group
// per undo step, merged when a change closely follows the previous one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/buffer.h"

namespace kiv::buffer {

enum class editKind : uint8_t { insertion, deletion };

class UndoStack {
 public:
  explicit UndoStack(Buffer& b) : buf_(&b) {}

  void Rebind(Buffer& b) { buf_ = &b; }

  void record(editKind kind, Pos at, std::string_view text);
  void BeginGroup();
  void EndGroup();
  void NoteCursor(Pos p);
  void SetCursorAfter(Pos p);
  std::optional<Pos> Undo();
  std::optional<Pos> Redo();
  bool CanUndo() const { return !done_.empty() || open_.has_value(); }
  bool CanRedo() const { return !undone_.empty(); }
  void reset();
  // The text now is the text on disk: undo and redo that come back to this
  // point clear the modified flag, and leaving it sets the flag again.
  void MarkSaved();
  // Ends the open step so that later typing starts a new one; returns the
  // id of the text now, for MarkSavedAt once that text is on disk.
  uint64_t Seal();
  // The text id names is the text on disk.
  void MarkSavedAt(uint64_t id);
  // The text on disk is none that the history can reach.
  void ForgetSaved() { savedId_ = kNever; }
  size_t Memory() const;
  void SetClock(Buffer::Clock clock) { clock_ = std::move(clock); }

 private:
  using time_point = std::chrono::steady_clock::time_point;

  // Text lives in the group's pool so an edit costs 32 bytes plus its
  // UTF-8 bytes.
  static constexpr uint32_t kRuneMask = 0x3FFFFFFF;
  struct edit {
    Pos at;
    uint64_t off = 0;
    uint32_t bytes = 0;
    uint32_t runes = 0;  // code points; bit 31 marks a deletion, bit 30 a "\n" in the text
    editKind kind() const { return (runes >> 31) ? editKind::deletion : editKind::insertion; }
    bool newline() const { return (runes >> 30) & 1; }
    int64_t length() const { return runes & kRuneMask; }
  };
  struct group {
    group() {}  // user-provided: clang cannot default-construct it inside the class otherwise
    std::vector<edit> edits;
    std::string pool;
    Pos curBefore;
    Pos curAfter;
    time_point stamp;
    bool openExplic = false;
    bool sealed = false;  // the saved text ends here: later typing must not join it
    uint64_t id = 0;      // names the text right after this group
    std::string_view text(const edit& e) const { return std::string_view(pool).substr(e.off, e.bytes); }
  };

  time_point now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }
  void commitIfIdle(time_point now);
  bool mergeable(const group& prev, const group& next) const;
  static void append(group& g, editKind kind, Pos at, std::string_view text, int64_t runes);
  static Pos advance(Pos at, std::string_view text, int64_t runes);

  Buffer* buf_;
  std::vector<group> done_;
  std::vector<group> undone_;
  std::optional<group> open_;
  int depth_ = 0;
  Pos pendingCursor_;
  bool haveCursor_ = false;
  Buffer::Clock clock_;
  // The text before any group is 0; savedId_ names the text on disk, or is
  // kNever when that text is not in the history.
  static constexpr uint64_t kNever = ~uint64_t{0};
  uint64_t nextId_ = 1;
  uint64_t savedId_ = 0;
  uint64_t currentId() const;
  void settle();
};

}  // namespace kiv::buffer

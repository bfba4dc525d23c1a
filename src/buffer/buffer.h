// One open document as lines of code points, with the file conventions
// needed to write it back byte for byte. Every change goes through the few
// editing primitives here; they bump the version, set the modified flag and
// feed the undo history.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/disk.h"
#include "buffer/line.h"
#include "sys/block.h"
#include "sys/file.h"
#include "sys/result.h"

namespace kiv::buffer {

// A position: zero-based line and column, the column counted in code points.
struct Pos {
  int64_t Line = 0;
  int64_t Col = 0;

  friend bool operator==(const Pos&, const Pos&) = default;
  friend auto operator<=>(const Pos&, const Pos&) = default;
};

struct Range {
  Pos Start;
  Pos End;

  bool Empty() const { return Start == End; }
  friend bool operator==(const Range&, const Range&) = default;
};

// "\n" on POSIX, "\r\n" on Windows: used for new documents and for text
// without any line feed.
#ifdef _WIN32
inline constexpr std::string_view DefaultLineEnding = "\r\n";
#else
inline constexpr std::string_view DefaultLineEnding = "\n";
#endif

// Letters, decimal digits, combining marks, "_" and "-".
bool IsWordRune(char32_t r);
// A Unicode letter or decimal digit.
bool IsLetterOrDigit(char32_t r);

// Largest document accepted, in bytes.
inline constexpr int64_t kMaxFileSize = 134217728;

// Returned by TakeDirtyLine when nothing changed.
inline constexpr int64_t kNoDirtyLine = std::numeric_limits<int64_t>::max();

// Size and modification time of a buffer's file.
struct FileInfoResult {
  int64_t Size = 0;
  int64_t ModTimeNs = 0;
  bool Ok = false;
};

// A change that kept to one line: Removed code points at Col became
// Inserted ones, making version Version of the buffer.
struct LineChange {
  uint64_t Version = 0;
  int64_t Line = -1;
  int64_t Col = 0;
  int64_t Removed = 0;
  int64_t Inserted = 0;
};

class Matcher;
class UndoStack;

// A document's text frozen at one moment, for encoding and writing on
// another thread while editing goes on. Lines as loaded are shared with
// the buffer (the snapshot keeps the loaded bytes alive); lines an edit
// built are copied, so taking one costs a handle per line.
class TextSnapshot {
 public:
  // The bytes a save of the buffer would have written at that moment.
  std::string Bytes() const;

 private:
  friend class Buffer;
  std::shared_ptr<const sys::Block> arena_;
  std::vector<Line> lines_;
  std::string lineEnding_;
  bool bom_ = false;
  bool finalNewline_ = true;
};

// The text a save writes, taken on the buffer's own thread so the writing
// can run on another while editing goes on.
struct SaveSnapshot {
  std::string Given;  // the name as asked, for messages
  std::string Path;   // absolute
  TextSnapshot Text;
  uint64_t UndoId = 0;
};

class Buffer {
 public:
  // One empty line, default line ending, final newline on, no path.
  Buffer();
  ~Buffer();
  Buffer(Buffer&&) noexcept;
  Buffer& operator=(Buffer&&) noexcept;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // On-disk conventions, written back on save.
  std::string LineEnding{DefaultLineEnding};
  bool HasBOM = false;
  bool FinalNewline = true;
  // Loading found bytes that are not UTF-8: each is kept as a value of its
  // own (sys::RawByte), shown as a mark and saved as it was.
  bool InvalidBytes = false;

  // --- Accessors ---
  int64_t LineCount() const { return static_cast<int64_t>(lines_.size()); }
  // Line n as UTF-8; "" outside the document.
  std::string LineText(int64_t n) const;
  // Length of line n in code points; 0 outside.
  int64_t LineLen(int64_t n) const;
  // Line n's code points (empty outside); valid until the next change.
  LineView LineRunes(int64_t n) const;
  // Line n for a holder on another thread, as Freeze shares it a line at a
  // time: loaded text is borrowed (keep LoadedBytes() alive meanwhile),
  // edited text copied.
  Line ShareLine(int64_t n) const { return lines_.Share(static_cast<size_t>(n)); }

  const std::string& Path() const { return path_; }
  bool Modified() const { return modified_; }
  bool ReadOnly() const { return readOnly_; }
  uint64_t Version() const { return version_; }
  void SetReadOnly(bool ro) { readOnly_ = ro; }
  // False: the text now is the one on disk, as after a save. True: it
  // differs from the disk in a way no undo can take back (recovered text).
  void SetModified(bool m);
  // The last element of the path, or "untitled.md".
  std::string DisplayName() const;

  // The lowest line changed since the previous call (kNoDirtyLine when
  // nothing changed), so caches of per-line state can drop only what follows.
  int64_t TakeDirtyLine();
  // The latest change when it kept to one line (Version 0 otherwise), so
  // that what a view derives from a very long line can be brought up to
  // date near the edit instead of over the whole line.
  const LineChange& LastChange() const { return lastChange_; }

  Pos Clamp(Pos p) const;

  // --- Editing (every one does nothing on a read-only buffer) ---
  // Inserts text at p; returns the position just after it.
  Pos Insert(Pos p, std::string_view text);
  // Removes the text between two positions (either order); returns it.
  std::string Delete(Pos a, Pos b);
  // Delete and insert at the earlier position, as one undo step.
  Pos Replace(Pos a, Pos b, std::string_view text);
  void SetLine(int64_t n, std::string_view text);
  void InsertLine(int64_t n, std::string_view text);
  void RemoveLine(int64_t n);

  // --- Reading ---
  // The whole text, lines joined by "\n", with "\n" at the end when
  // FinalNewline is set.
  std::string Text() const;
  std::string TextRange(Pos a, Pos b) const;
  Pos WordStart(Pos p) const;
  Pos WordEnd(Pos p) const;
  Range WordAt(Pos p) const;
  int64_t CountWords() const;
  int64_t CountChars() const;

  // --- Undo history ---
  // Bracket several changes into one step; brackets nest.
  void BeginGroup();
  void EndGroup();
  // Where the cursor is before the next change.
  void NoteCursor(Pos p);
  // Where the cursor is after the latest change.
  void SetCursorAfter(Pos p);
  // The cursor position to restore, or nothing when there was nothing to
  // do (also on a read-only buffer and inside an open bracket).
  std::optional<Pos> Undo();
  std::optional<Pos> Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  void ClearUndo();
  // Bytes held by the history (for measurements).
  size_t UndoMemory() const;
  // Replaces the monotonic clock that times merging (tests).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void SetUndoClock(Clock clock);

  // --- Search (a null or empty matcher finds nothing) ---
  std::optional<Range> FindNext(const Matcher* m, Pos from, bool wrap) const;
  std::optional<Range> FindPrev(const Matcher* m, Pos from, bool wrap) const;
  // Every match in document order; stops after limit matches when limit > 0.
  std::vector<Range> FindAll(const Matcher* m, int64_t limit) const;
  // The matches of lines [first, last) only, so that a caller can search a
  // long document a part at a time; at most limit when limit > 0.
  std::vector<Range> FindIn(const Matcher* m, int64_t first, int64_t last, int64_t limit) const;
  // The replacement text for the match between start and end.
  std::string Expansion(const Matcher* m, Pos start, Pos end, std::string_view tmpl) const;
  // Replaces every match as one undo step; returns how many were replaced.
  int64_t ReplaceAll(const Matcher* m, std::string_view tmpl);
  // Replaces the matches of m given in document order (found on the text as
  // it is now, such as by FindIn a part at a time) as one undo step; a
  // match overlapping the one kept before it on its line is left out.
  // Returns how many were replaced.
  int64_t ReplaceMatches(const Matcher* m, std::span<const Range> matches, std::string_view tmpl);

  // --- Files ---
  // Writes the buffer to path; on success path becomes the buffer's path and
  // the modified flag clears. Only regular files are written (a folder, a
  // FIFO or a device is refused as loading refuses it); a link's target gets
  // the text. The file is replaced through a temporary file and a rename
  // that keeps its permissions, owner, group and extended attributes; where
  // the owner cannot be kept, or other hard links share the file, it is
  // overwritten in place instead, with the new text kept in a recovery file
  // until it is safely down.
  sys::Status SaveAs(std::string_view path);
  // SaveAs in three steps: the snapshot here, the writing anywhere (it
  // touches no buffer), and taking the result back here. Edits made after
  // the snapshot keep the buffer modified; undoing them clears the mark.
  SaveSnapshot Snapshot(std::string_view path);
  static sys::Result<DiskState> WriteSnapshot(const SaveSnapshot& s);
  void Saved(const SaveSnapshot& s, const DiskState& disk);
  // The text of reloaded (its file read again) replaces this one's as one
  // change, which an undo takes back: reloading over unsaved edits keeps
  // them. The buffer then stands for the file as reloaded read it.
  void ReloadFrom(const Buffer& reloaded);
  // The bytes a save would write.
  std::string Bytes() const { return encode(); }
  // The text as it is now, cheaply, to encode on another thread (a save, a
  // recovery copy).
  TextSnapshot Freeze();
  // The file's bytes as read, shared for hashing on another thread; empty
  // when the text was not loaded from a file.
  std::shared_ptr<const sys::Block> LoadedBytes();
  // Writes the encoded document in one write; returns the byte count.
  sys::Result<int64_t> WriteTo(sys::File& f) const;
  sys::Result<int64_t> WriteTo(const std::function<sys::Status(std::string_view)>& write) const;
  FileInfoResult FileInfo() const;

  // --- The file on disk ---
  // The file as this buffer last read or wrote it.
  const DiskState& Disk() const { return disk_; }
  // Whether another program changed or removed the file since. Costs one
  // status call, and reads the file only when its time moved but its size
  // did not; a change that left the bytes as they were is no change (and
  // is remembered, so the file is not read again).
  DiskChange CheckDisk();
  // The file's bytes were found unchanged (by Compare, on another thread)
  // under the status st: remembered, so it is not read again.
  void SameBytesOnDisk(const sys::FileStat& st);
  // True when path names this buffer's file: the same absolute path, or the
  // same device and inode (a symbolic or a hard link to it).
  bool IsFile(std::string_view path) const;

 private:
  friend class UndoStack;
  friend sys::Result<std::unique_ptr<Buffer>> Load(std::string_view path);
  friend sys::Result<std::unique_ptr<Buffer>> FromBytes(std::string data);

  Pos rawInsert(Pos p, std::string_view text);
  void rawDelete(Pos a, Pos b);
  // Replaces the lines with those of text, which outlives them (the arena),
  // and sets InvalidBytes.
  void setText(std::string_view text);
  void decode(sys::Block data);
  std::string encode() const;
  void markDirty(int64_t line) { dirty_ = std::min(dirty_, line); }
  std::vector<std::pair<int64_t, int64_t>> matchLine(const Matcher& m, int64_t line) const;
  static sys::Status saveInPlace(const std::string& p, std::string_view data, uint32_t perm,
                                 const std::optional<sys::FileStat>& old, bool& touched);
  static sys::Status saveKeepingCopy(const std::string& p, std::string_view data, uint32_t perm,
                                     const std::optional<sys::FileStat>& old);
  static sys::Status replaceFile(const std::string& target, std::string_view data, uint32_t perm,
                          const std::optional<sys::FileStat>& old);
  void markSaved();
  std::string_view loadedView() const { return shared_ ? shared_->View() : arena_.View(); }

  LineArray lines_;
  // Memory that loaded lines borrow from: the file's bytes as read (unless
  // they were not UTF-8), which a disk check hashes when it first must;
  // moved to shared_ once a snapshot shares it.
  sys::Block arena_;
  std::shared_ptr<const sys::Block> shared_;
  std::string path_;
  bool modified_ = false;
  bool readOnly_ = false;
  std::unique_ptr<UndoStack> undo_;
  uint64_t version_ = 0;
  int64_t dirty_ = kNoDirtyLine;
  DiskState disk_;
  LineChange lastChange_;
};

std::unique_ptr<Buffer> NewBuffer();

// Opens a document; a missing file gives an empty buffer carrying the path.
sys::Result<std::unique_ptr<Buffer>> Load(std::string_view path);
// Reads a whole stream (at most the size limit) into a buffer without path.
sys::Result<std::unique_ptr<Buffer>> FromReader(int fd);
sys::Result<std::unique_ptr<Buffer>> FromReader(std::istream& in);
// A buffer decoded from file bytes, without path.
sys::Result<std::unique_ptr<Buffer>> FromBytes(std::string data);

// A byte count for people: "512 B", "1.5 KB", "128.0 MB".
std::string humanSize(int64_t n);

}  // namespace kiv::buffer

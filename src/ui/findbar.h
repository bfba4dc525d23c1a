// The find and replace bar: one or two rows above the status line with the
// search field, the match count and three switches, and the replacement
// field. It searches as the user types; a long document is searched a
// slice at a time between keys, so typing never waits for it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "buffer/search.h"
#include "editor/search.h"
#include "ui/layer.h"
#include "ui/widgets.h"

namespace kiv::editor {
class View;
}

namespace kiv::ui {

// Matches are counted up to this many.
inline constexpr int64_t kCountLimit = 10000;

class FindBar : public Layer {
 public:
  TextField find;
  TextField replace;
  bool withReplace = false;
  int focus = 0;  // 0: the search field; 1: the replacement field
  bool caseSensitive = false, wholeWord = false, regexp = false;
  // False: still shown with its highlighting, but keys go to the editor.
  bool live = true;
  std::string err;  // why the search text is not a valid expression
  // What a key that changes the query may spend searching: the cursor's
  // line and the next slice are always searched, more while time is left;
  // the rest of the search runs between keys.
  std::chrono::steady_clock::duration keySlice = std::chrono::milliseconds(8);

  int rows() const { return withReplace ? 2 : 1; }
  // The number of matches once counted (at most kCountLimit).
  std::optional<int64_t> count() const;
  // What follows the search field: the error, the count, or nothing.
  std::string statusText() const;

  // Builds the matcher for the current text and switches on the current
  // document and starts looking for the first match at or after the
  // cursor; with select, that match is selected once found. With now
  // false, all of the search waits for the time between keys.
  void applySearch(Context& ctx, bool select, bool now = true);
  // Selects the next (dir > 0) or previous match. What the key leaves of
  // a long search goes on between keys; the selection moves once the match
  // is found, unless the user moved on meanwhile.
  void step(Context& ctx, int dir);
  // Whether a step or a replace-all is still looking through the document.
  bool stepping() const { return stepper_.Busy(); }
  bool replacing() const { return gather_.Busy(); }

  bool Key(Context& ctx, const term::Event& e) override;
  bool Mouse(Context& ctx, const term::Event& e) override;
  bool Paste(Context& ctx, std::string_view text) override;
  void Settle(Context& ctx, int w, int h) override;
  void Draw(const Context& ctx, term::Screen& scr) const override;
  std::optional<CursorSpot> Cursor(const Context& ctx) const override;
  void Close(Context& ctx) override;
  bool Busy() const override { return scan_.Busy() || stepper_.Busy() || gather_.Busy(); }
  void Work(Context& ctx, std::chrono::steady_clock::time_point deadline) override;

 private:
  // Where the parts of the bar go on a row w cells wide.
  struct geometry {
    int findW = 8, replaceW = 8;
    int statusX = 0;
    term::Rect toggles[3];  // the switches drawn; W 0 when left out
    bool hint = false;      // the replacement row's hint fits
  };
  geometry layout(int w) const;
  term::Rect area(const Context& ctx) const;
  TextField& field() { return focus == 1 && withReplace ? replace : find; }
  const TextField& field() const { return focus == 1 && withReplace ? replace : find; }

  // Searches again when the document changed, or another became current.
  void sync(Context& ctx);
  void runScan(Context& ctx, std::chrono::steady_clock::time_point deadline, int atLeast = 1);
  void toggle(Context& ctx, bool& sw);
  bool templateOk(Context& ctx);
  void replaceOne(Context& ctx);
  void replaceAll(Context& ctx);
  void startStep(editor::View& v, int dir);
  void runStep(Context& ctx, std::chrono::steady_clock::time_point deadline, int atLeast);
  void runGather(Context& ctx, std::chrono::steady_clock::time_point deadline);
  // Stops a step or a replace-all under way; a replace-all says so, and a
  // step when Esc stopped it. False when none was under way.
  bool cancelLong(Context& ctx, bool esc = false);
  // Drops a step the user moved on from (a click, a motion key).
  void dropStaleStep(Context& ctx);

  std::shared_ptr<buffer::Matcher> matcher_;
  editor::IncrementalSearch scan_;
  // What the search ran on: compared with the current document, never
  // followed (the document may be gone).
  const void* view_ = nullptr;
  const void* buf_ = nullptr;
  uint64_t version_ = 0;
  // The first match is selected when found, unless the user moved on.
  bool selectWhenFound_ = false;
  bool foundApplied_ = false;
  buffer::Pos selAnchor_, selCursor_;

  // A step looking past what its key searched; presses of the same key
  // meanwhile each go one match further once it lands.
  editor::StepSearch stepper_;
  int stepsMore_ = 0;
  buffer::Pos stepAnchor_, stepCursor_;
  // A replace-all gathering its matches; they are replaced as one undo
  // step once all are found, unless the text changed meanwhile.
  editor::MatchCollector gather_;
  std::string gatherTmpl_;
};

// The bar on the stack, or nullptr.
FindBar* findBar(Context& ctx);
// Opens the bar (or shows the replacement row of the open one) with the
// keys in its search field, taking a selection within one line as the
// search text.
void openFind(Context& ctx, bool withReplace);
// The next (dir > 0) or previous match; without a search, opens the bar.
void findStep(Context& ctx, int dir);
// The find and replace commands: "find [text]" searches for the text and
// goes to its next match; "replace [find] [with]" fills both fields
// ("a/b" or words: the first word, then the rest) and replaces nothing.
void cmdFind(Context& ctx, std::string_view arg);
void cmdReplace(Context& ctx, std::string_view arg);

}  // namespace kiv::ui

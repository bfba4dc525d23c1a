// The pieces every dialog, bar and picker is made of: the one-line text
// field, the filterable list, the row of buttons, the framed box and the
// word wrap. Drawing reads them; only keys, clicks and Settle change them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/event.h"
#include "term/screen.h"
#include "ui/theme.h"

namespace kiv::ui {

class Context;

class TextField {
 public:
  std::u32string runes;
  int cur = 0;     // in code points
  int scroll = 0;  // display columns hidden at the left

  std::string Text() const;
  bool Empty() const { return runes.empty(); }
  void set(std::string_view text);  // the text, cursor at its end

  // Line feeds become spaces, carriage returns go.
  void insert(std::string_view text);
  bool key(const term::Event& e);
  // Scrolls so the cursor stays inside a field w columns wide.
  void settle(int w);
  void draw(term::Screen& scr, int x, int y, int w, const term::Style& style) const;
  // The cursor's column in a field drawn from column x.
  int cursorX(int x) const { return x + widthBefore(cur) - scroll; }
  // A click at column col of a field drawn from column x.
  void clickAt(int x, int col);

 private:
  int widthBefore(int n) const;
  int wordLeft() const;
  int wordRight() const;
};

bool fuzzyMatch(std::string_view text, std::string_view query);

struct ListItem {
  std::string Label;
  std::string Detail;  // right-aligned, dimmed
  std::string Value;   // what the caller acts on
  int Indent = 0;      // levels of two spaces before the label
};

// A list filtered by a query, with a selection that stays in view.
class ListBox {
 public:
  std::vector<ListItem> items;
  std::vector<int> filtered;  // item numbers that pass the filter, in item order or by rank
  int sel = 0;                // position in filtered
  int top = 0;                // first visible position
  // When set, the items that pass a query come by rank (lowest first), in
  // item order within a rank. The query is trimmed and case-folded.
  std::function<int(const ListItem&, std::string_view query)> rank;

  // Keeps the items whose text holds the query's letters in order.
  void refilter(std::string_view query);
  const ListItem* selected() const;
  // Moves the selection (clamped); true when it moved.
  bool moveTo(int pos);
  // Scrolls so the selection shows in rows rows.
  void settle(int rows);
  void draw(term::Screen& scr, const Theme& th, const term::Rect& r) const;
  // The position of the item drawn on row y of r; -1 for none.
  int hit(const term::Rect& r, int y) const;
};

enum class ButtonRole { Plain, Cancel };

struct Button {
  std::string Label;
  std::function<void(Context&)> Run;  // runs after the dialog closed; may be empty
  ButtonRole Role = ButtonRole::Plain;
};

// Where buttons go on row y, centred in [x, x + w) with pad columns each
// side of a label; empty when they do not fit.
std::vector<term::Rect> layoutButtons(const std::vector<Button>& buttons, int x, int y, int w, int pad);
void drawButtons(term::Screen& scr, const Theme& th, const std::vector<Button>& buttons,
                 const std::vector<term::Rect>& rects, int focus, int limit);

// A framed box: filled, rounded border, shadow, the title centred on top.
void drawFrame(term::Screen& scr, const Theme& th, const term::Rect& r, std::string_view title);
// Greedy word wrap; words wider than width stand alone.
std::vector<std::string> fitLines(std::string_view text, int width);

}  // namespace kiv::ui

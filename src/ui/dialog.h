// The one-line text field, the modal dialog and the read-only overlay that
// every prompt and help screen is made of.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/event.h"
#include "term/screen.h"
#include "ui/theme.h"

namespace kiv::ui {

class App;

class TextField {
 public:
  std::u32string runes;
  int cur = 0;     // in code points
  int scroll = 0;  // display columns hidden at the left
  int drawX = 0, drawY = 0, drawW = 0;

  std::string Text() const;
  bool Empty() const { return runes.empty(); }
  void set(std::string_view text);  // the text, cursor at its end

  // Line feeds become spaces, carriage returns go.
  void insert(std::string_view text);
  bool key(const term::Event& e);
  void draw(term::Screen& scr, int x, int y, int w, const term::Style& style);
  std::pair<int, int> cursor() const;
  void clickAt(int x);

 private:
  int widthBefore(int n) const;
  int wordLeft() const;
  int wordRight() const;
};

enum dialogKind : int { dlgMessage = 0, dlgConfirm = 1, dlgInput = 2, dlgList = 3 };

struct dlgItem {
  std::string Label;
  std::string Detail;
  std::string Value;
  int Indent = 0;
};

struct dlgButton {
  std::string label;
  std::function<void(App&)> action;
};

class Dialog {
 public:
  dialogKind kind = dlgMessage;
  std::string title;
  std::vector<std::string> lines;
  std::string prompt;
  TextField field;
  std::vector<dlgItem> items;
  std::vector<int> filtered;
  int sel = 0;
  int top = 0;
  std::vector<dlgButton> buttons;
  int btn = 0;
  bool focusList = false;
  std::function<void(App&, const std::string&)> onAccept;
  std::function<void(App&, const dlgItem&)> onPick;
  std::function<void(App&, const std::string&)> onChange;
  std::function<void(App&, const dlgItem&)> onSelect;
  std::function<void(App&)> onCancel;
  term::Rect rect, listRect;
  std::vector<term::Rect> btnRects;

  void refilter();
  void notifySelect(App& app);
  std::pair<int, int> size(int w, int h) const;
  void draw(term::Screen& scr, const Theme& th);
  void drawList(term::Screen& scr, const Theme& th, int x, int y, int w, int last);
  void drawButtons(term::Screen& scr, const Theme& th, const term::Rect& box);
  // Where the terminal cursor goes; shown only for a dialog with a field.
  struct cursorPos {
    int x = 0, y = 0;
    bool shown = false;
  };
  cursorPos cursor() const;
  // Each handles the event fully; a dialog may close (and be destroyed) by it.
  bool key(App& app, const term::Event& e);
  bool mouse(App& app, const term::Event& e);
  void accept(App& app);
  void dismiss(App& app);
  void paste(std::string_view text);

 private:
  const dlgItem* selected() const;
  void moveSel(App& app, int to);
};

bool fuzzyMatch(std::string_view text, std::string_view query);

enum olKind : int { olBlank = 0, olHeading, olAccent, olText, olDim, olKey, olRule };

struct olLine {
  olKind kind = olBlank;
  std::string a, b;
};

class Overlay {
 public:
  std::string title;
  std::string footer;
  std::vector<olLine> lines;
  int top = 0;
  term::Rect rect;
  int keyWidth = 0;

  void draw(term::Screen& scr, const Theme& th);
  bool key(App& app, const term::Event& e);
  bool mouse(App& app, const term::Event& e);

 private:
  int height() const { return rect.H; }
};

std::unique_ptr<Overlay> newOverlay(std::string title, std::vector<olLine> lines);

// A framed box: filled, rounded border, shadow, the title centred on top.
void drawFrame(term::Screen& scr, const Theme& th, const term::Rect& r, std::string_view title);
// Greedy word wrap; words wider than width stand alone.
std::vector<std::string> fitLines(std::string_view text, int width);

}  // namespace kiv::ui

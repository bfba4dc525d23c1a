// Modal dialogs by kind: a message or question with buttons, a one-line
// input, and a filterable list. Each is a layer that takes every event
// while it is open; choosing a button first closes the dialog, then runs
// the button, so a button may open the next dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/layer.h"
#include "ui/widgets.h"

namespace kiv::ui {

class Dialog : public Layer {
 public:
  std::string title;
  std::vector<std::string> lines;
  std::vector<Button> buttons;
  int focus = 0;  // the focused button
  std::function<void(Context&)> onCancel;

  bool Key(Context& ctx, const term::Event& e) override;
  bool Mouse(Context& ctx, const term::Event& e) override;
  bool Paste(Context& ctx, std::string_view text) override;
  void Settle(Context& ctx, int w, int h) override;
  void Draw(const Context& ctx, term::Screen& scr) const override;
  std::optional<CursorSpot> Cursor(const Context& ctx) const override;

  // Closes the dialog and runs onCancel.
  void dismiss(Context& ctx);

 protected:
  // Where everything goes on a screen of W by H cells.
  struct Geometry {
    term::Rect box;
    std::vector<std::string> lines;  // as shown: fitted to the box
    int linesY = 0;
    term::Rect prompt, field, list;  // empty when the kind has none
    std::vector<term::Rect> buttons;
    // Too small for a box: one line in the bottom row instead.
    bool compact = false;
    // Too small even for the buttons there: each shows as its key, the
    // first letter of its label.
    bool keysOnly = false;
  };
  Geometry geometry(int W, int H) const;

  // What a kind adds to the box.
  virtual int minWidth() const { return 44; }
  virtual bool hasField() const { return false; }
  virtual int listRows() const { return 0; }  // 0: no list
  virtual const std::string& promptText() const;
  virtual TextField* textField() { return nullptr; }
  const TextField* textField() const { return const_cast<Dialog*>(this)->textField(); }
  // A click outside the box dismisses all but questions.
  virtual bool dismissOnClickOutside() const { return true; }
  virtual bool listFocused() const { return false; }
  // The focus moves to a button or the field.
  virtual void leaveList() {}
  virtual void settleBody(const Geometry&) {}
  virtual void pasted() {}

  // Enter, a chosen button, or a letter.
  virtual void accept(Context& ctx);
  // Runs the focused button after closing the dialog.
  void runButton(Context& ctx);
  // A key the dialog kind handles itself; true when it did.
  virtual bool kindKey(Context& ctx, const term::Event& e);
  virtual bool kindMouse(Context& ctx, const term::Event& e, const Geometry& g);
  virtual void drawBody(const Context& ctx, term::Screen& scr, const Geometry& g) const;
};

// A message or a question; a question (confirm) is not dismissed by a click
// outside it.
class MessageDialog : public Dialog {
 public:
  bool confirm = false;

 protected:
  bool dismissOnClickOutside() const override { return !confirm; }
};

class InputDialog : public Dialog {
 public:
  std::string prompt;
  TextField field;
  // Runs with the text exactly as typed.
  std::function<void(Context&, const std::string&)> onAccept;
  std::function<void(Context&, const std::string&)> onChange;

 protected:
  int minWidth() const override { return 60; }
  bool hasField() const override { return true; }
  const std::string& promptText() const override { return prompt; }
  TextField* textField() override { return &field; }
  void accept(Context& ctx) override;
  bool kindKey(Context& ctx, const term::Event& e) override;
};

class ListDialog : public Dialog {
 public:
  std::string prompt;
  TextField field;
  ListBox list;
  bool focusList = false;
  std::function<void(Context&, const ListItem&)> onPick;
  std::function<void(Context&, const ListItem&)> onSelect;  // the selection moved
  std::function<void(Context&, const std::string&)> onChange;

  // Fills the list; call after setting the items.
  void refilter() { list.refilter(field.Text()); }

 protected:
  int minWidth() const override;
  bool hasField() const override { return true; }
  int listRows() const override;
  const std::string& promptText() const override { return prompt; }
  TextField* textField() override { return &field; }
  bool listFocused() const override { return focusList; }
  void leaveList() override { focusList = false; }
  void settleBody(const Geometry& g) override;
  void pasted() override { refilter(); }
  void accept(Context& ctx) override;
  bool kindKey(Context& ctx, const term::Event& e) override;
  bool kindMouse(Context& ctx, const term::Event& e, const Geometry& g) override;
  void drawBody(const Context& ctx, term::Screen& scr, const Geometry& g) const override;

 private:
  void moveSel(Context& ctx, int to);
};

}  // namespace kiv::ui

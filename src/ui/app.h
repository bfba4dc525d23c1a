// The interactive editor: the terminal and screen, the open documents, the
// dialogs and overlays, the status message, and the loop that ties them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "buffer/buffer.h"
#include "editor/highlight.h"
#include "editor/options.h"
#include "editor/view.h"
#include "markdown/options.h"
#include "sys/result.h"
#include "term/event.h"
#include "term/screen.h"
#include "term/tty.h"
#include "ui/dialog.h"
#include "ui/theme.h"

namespace kiv::ui {

// What start-up asked for, kept unchanged.
struct Config {
  std::vector<std::string> Files;
  std::string Theme = "midnight";
  bool ReadOnly = false;
  bool NoMouse = false;
  bool NoMenu = false;
  bool Zen = false;
  const editor::Options* Editor = nullptr;      // nothing: the defaults
  const markdown::Options* Markdown = nullptr;  // nothing: the defaults
  int StartLine = 0;                            // 1-based; 0 = none
  std::string Vault;
};

// One open document; owns its buffer, view and highlighter.
struct Tab {
  std::unique_ptr<buffer::Buffer> Buf;
  std::unique_ptr<editor::View> View;
  std::unique_ptr<editor::Highlighter> HL;
  std::string previewFile;
};

enum msgKind : int { msgInfo = 0, msgOK = 1, msgAlert = 2 };

struct tabHit {
  term::Rect rect;
  int index = 0;
  bool close = false;
};

// A modified document written aside when the terminal went away.
struct Recovered {
  std::string document;  // its name or path
  std::string file;      // where the text went; empty when nothing could be written
  std::string error;
};

class App {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the terminal and builds the application; the terminal is not
  // started yet.
  static sys::Result<std::unique_ptr<App>> New(Config cfg);
  // As New, on a terminal given by the caller (tests and benchmarks use a
  // headless one).
  static sys::Result<std::unique_ptr<App>> NewOn(std::unique_ptr<term::Terminal> t, Config cfg);

  ~App();

  // Starts the terminal and runs the loop until quit.
  sys::Status Run();

  // --- The loop's parts, also driven directly by tests ---
  void handle(const term::Event& e);
  void handleKey(const term::Event& e);
  void editKey(const term::Event& e);
  void draw();
  // Carries out one action on the current tab.
  void Do(int action);

  // --- Document life cycle ---
  void notify(msgKind kind, std::string text);
  template <class... T>
  void notifyf(msgKind kind, fmt::format_string<T...> f, T&&... args) {
    notify(kind, fmt::format(f, std::forward<T>(args)...));
  }
  void afterEdit();
  // Tells when b was loaded with bytes that are not UTF-8; true if it did.
  bool warnInvalidBytes(const buffer::Buffer& b);
  bool readOnlyGuard();
  void setTitle();
  void switchTab(int i);
  void newDocument();
  void save(bool as);
  void doSave(const std::string& path);
  void writeFile(const std::string& path);
  void reload();
  void reloadNow();
  void closeTab();
  void closeNow();
  void browse();
  void tryQuit();
  void escape();
  void cycleTheme();
  void showThemePicker();
  void setTheme(const Theme& t);
  void OpenPath(const std::string& path);

  // Writes every modified document aside (the terminal went away).
  std::vector<Recovered> writeRecovery();

  Tab& tab() { return *tabs[static_cast<size_t>(cur)]; }
  editor::View& view() { return *tab().View; }
  buffer::Buffer& buf() { return *tab().Buf; }

  // --- Fields ---
  std::unique_ptr<term::Terminal> tty;
  std::unique_ptr<term::Screen> scr;
  const Theme* theme = nullptr;
  Config cfg;
  editor::Options opts;
  markdown::Options mdOpts;
  std::vector<std::unique_ptr<Tab>> tabs;
  int cur = 0;
  std::unique_ptr<Dialog> dialog;
  std::unique_ptr<Overlay> overlay;
  std::string vaultRoot;
  bool showMenu = true, showTabs = true, showStatus = true;
  bool preview = false;
  int previewTop = 0;
  bool zen = false;
  std::string message;
  msgKind msgStyle = msgInfo;
  Clock::time_point msgExpiry{};
  bool quit = false;
  term::Rect rMenu, rTabs, rGutter, rEditor, rPreview, rStatus, rBar;
  std::vector<tabHit> tabHits;
  // The clock messages expire by (tests replace it).
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  // Frames drawn so far (for measurements).
  int64_t frames = 0;

  // --- Drawing (draw.cpp) ---
  void layout(int w, int h);
  void drawTabs();
  void drawEditor();
  void drawScrollbar();
  bool hasScrollbar() const;  // from the layout just made
  void drawStatus();
  void drawMenuRow();
  void placeCursor();

 private:
  App() = default;
  void addTab(std::unique_ptr<buffer::Buffer> b);
  void askUnsaved(const std::string& first, std::function<void(App&)> onSave,
                  std::function<void(App&)> onDiscard);
  void handleMouse(const term::Event& e);
  void drawEditorRow(const editor::VisualRow& row, int y, const std::vector<buffer::Range>& matches);
  void shutdown();
  void reportRecovery(const std::vector<Recovered>& rec);

  bool gone_ = false;  // the terminal went away
  // The wheel moved the view away from the cursor; frames leave it there
  // until the next key or click.
  bool scrolledAway_ = false;
};

// Trims white space, then double quotes; a leading "~" becomes the home folder.
std::string expandPath(std::string_view text);
// True for the extensions of Markdown and plain-text notes.
bool isMarkdownPath(std::string_view path);
// The path made absolute and clean; as typed when that fails.
std::string absPath(std::string_view path);

}  // namespace kiv::ui

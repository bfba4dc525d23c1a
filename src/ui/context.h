// What a layer or an action may reach of the application: the open
// documents, the status message, the theme, the chrome, running an action,
// and pushing and popping layers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "term/screen.h"
#include "ui/actions.h"
#include "ui/config.h"
#include "ui/theme.h"

namespace kiv::ui {

class Documents;
class Layer;
class Worker;
class VaultIndex;

enum msgKind : int { msgInfo = 0, msgOK = 1, msgAlert = 2 };

struct StatusMessage {
  std::string Text;  // empty: none
  msgKind Kind = msgInfo;
};

// What the window shows around the text; the view actions change it.
struct Chrome {
  bool Menu = true, Tabs = true, Status = true;
  bool Zen = false;
  bool Preview = false;
  int BarRows = 0;  // rows an open bar takes above the status line
};

class Context {
 public:
  virtual ~Context() = default;

  virtual Documents& Docs() = 0;
  virtual const Documents& Docs() const = 0;
  // Where slow work goes so the keys never wait for it.
  virtual Worker& Background() = 0;
  virtual const Config& Cfg() const = 0;
  // The vault index, built on request (vaultindex.h).
  virtual VaultIndex& Vault() = 0;

  // A new message replaces the old one; it stays 4 seconds, an alert 6.
  virtual void Notify(msgKind kind, std::string text) = 0;
  template <class... T>
  void Notifyf(msgKind kind, fmt::format_string<T...> f, T&&... args) {
    Notify(kind, fmt::format(f, std::forward<T>(args)...));
  }
  virtual const StatusMessage& Message() const = 0;

  virtual const Theme& CurrentTheme() const = 0;
  virtual void SetTheme(const Theme& t) = 0;
  virtual Chrome& Shown() = 0;
  virtual const Chrome& Shown() const = 0;
  // Repaints every cell at the next frame.
  virtual void Repaint() = 0;
  // The screen's size.
  virtual term::Rect Area() const = 0;
  // The loop's clock (tests drive it).
  virtual std::chrono::steady_clock::time_point Now() const = 0;

  virtual void Do(Action a, std::string_view args = {}) = 0;
  virtual void Push(std::unique_ptr<Layer> l) = 0;
  // Removes l from the stack. It stays alive until the event that removed it
  // is handled, so a layer may pop itself and then run a callback.
  virtual void Pop(const Layer* l) = 0;
  // The topmost layer above the editor; nullptr when none is open.
  virtual Layer* Top() = 0;
  // Every layer above the editor, from the bottom up.
  virtual std::span<const std::unique_ptr<Layer>> Above() = 0;
  // Ends the loop after this cycle.
  virtual void Quit() = 0;

  // What a background job hands back to the main loop.
  using JobDone = std::function<void(Context&)>;
  // Runs job on another task, so long work (parsing a huge document) never
  // stops typing; what it returns then runs on the main loop. A job works
  // only on copies it was given, never on the documents.
  virtual void Background(std::function<JobDone()> job) = 0;
};

}  // namespace kiv::ui

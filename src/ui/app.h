// The interactive editor: the terminal and screen, the stack of layers, the
// status message, and the loop that ties them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/result.h"
#include "term/event.h"
#include "term/screen.h"
#include "term/tty.h"
#include "ui/config.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/layer.h"
#include "ui/worker.h"
#include "ui/vaultindex.h"

namespace kiv::ui {

class Workspace;

class App final : public Context {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the terminal and builds the application; the terminal is not
  // started yet.
  static sys::Result<std::unique_ptr<App>> New(Config cfg);
  // As New, on a terminal given by the caller (tests and benchmarks use a
  // headless one).
  static sys::Result<std::unique_ptr<App>> NewOn(std::unique_ptr<term::Terminal> t, Config cfg);

  ~App() override;

  // Starts the terminal and runs the loop until quit.
  sys::Status Run();

  // --- The loop's two steps, also driven directly by tests ---
  // Hands one event to the layers, from the top down.
  void handle(const term::Event& e);
  // Settles the layers, draws them from the bottom up and shows the frame.
  void draw();
  // Runs what the clock has made due: a look at the current document's
  // file every few seconds.
  void tick();
  // Lets layers with work left do it until the deadline; returns whether
  // some is still left.
  bool work(Clock::time_point deadline);

  // --- Context ---
  Documents& Docs() override { return docs_; }
  const Documents& Docs() const override { return docs_; }
  Worker& Background() override { return worker_; }
  const Config& Cfg() const override { return cfg_; }
  VaultIndex& Vault() override { return vault_; }
  void Notify(msgKind kind, std::string text) override;
  const StatusMessage& Message() const override { return message_; }
  const Theme& CurrentTheme() const override { return *theme_; }
  void SetTheme(const Theme& t) override;
  Chrome& Shown() override { return shown_; }
  const Chrome& Shown() const override { return shown_; }
  void Repaint() override;
  term::Rect Area() const override;
  Clock::time_point Now() const override { return now_(); }
  void Do(Action a, std::string_view args = {}) override;
  void Push(std::unique_ptr<Layer> l) override;
  void Pop(const Layer* l) override;
  Layer* Top() override;
  std::span<const std::unique_ptr<Layer>> Above() override {
    return std::span<const std::unique_ptr<Layer>>(layers_).subspan(1);
  }
  void Quit() override { quit_ = true; }
  void Background(std::function<JobDone()> job) override;

  // --- For tests and measurements ---
  bool Quitting() const { return quit_; }
  const term::Screen& Screen() const { return *scr_; }
  const term::Terminal& Tty() const { return *tty_; }
  int64_t Frames() const { return frames_; }
  // The clock messages expire and clicks are counted by.
  void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
  // Writes every modified document aside (the terminal went away), once
  // the work under way is done, so no write of the worker's meets it.
  std::vector<Recovered> WriteRecovery();
  // Waits for every background job and runs what they handed back.
  void FinishJobs();

 private:
  App(Config cfg);
  void shutdown();
  void setTitle();
  // While a save takes long, the status line says so.
  void showSaving(Clock::time_point now);
  static void reportRecovery(const std::vector<Recovered>& rec);
  // Runs what finished jobs handed back; joins their tasks.
  void collectJobs();

  Config cfg_;
  std::unique_ptr<term::Terminal> tty_;
  std::unique_ptr<term::Screen> scr_;
  const Theme* theme_ = nullptr;
  Documents docs_;
  Chrome shown_;
  Worker worker_;
  Clock::time_point nextKeep_ = Clock::time_point::max();
  VaultIndex vault_;

  // The layers from the bottom up; the workspace is always the first.
  std::vector<std::unique_ptr<Layer>> layers_;
  Workspace* base_ = nullptr;
  // Layers popped while an event is handled, kept alive until it ends.
  std::vector<std::unique_ptr<Layer>> popped_;
  std::vector<Layer*> route_;

  // The document last looked at on disk: a switch to another looks again.
  const buffer::Buffer* diskSeen_ = nullptr;
  Clock::time_point nextDiskCheck_{};

  StatusMessage message_;
  Clock::time_point msgExpiry_{};
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  std::string title_;
  bool quit_ = false;
  bool gone_ = false;  // the terminal went away
  int64_t frames_ = 0;

  // Background jobs: their tasks, and what finished ones handed back.
  std::vector<std::thread> jobs_;
  std::mutex jobsMu_;
  std::vector<JobDone> jobsDone_;
  size_t jobsFinished_ = 0;  // guarded by jobsMu_
};

}  // namespace kiv::ui

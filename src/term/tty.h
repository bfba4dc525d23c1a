// The terminal: raw mode, the alternate screen, the reader task that turns
// input into events, and the one buffered writer all output goes through.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "sys/result.h"
#include "term/event.h"

namespace kiv::term {

// Where the writer's bytes go when flushed.
using Sink = std::function<sys::Status(std::string_view)>;

// A bounded queue of events between the reader task and the application.
class EventQueue {
 public:
  static constexpr size_t kCapacity = 256;

  // Waits for room unless the queue is closed; false when the event was
  // dropped because it was.
  bool Push(Event e);
  // The next event, waiting at most timeout (forever when negative); nothing
  // on timeout or when the queue is closed and empty.
  std::optional<Event> Wait(std::chrono::milliseconds timeout);
  std::optional<Event> Poll();
  // Releases every waiter; later pushes are dropped.
  void Close();
  bool Closed() const;
  size_t Size() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<Event> q_;
  bool closed_ = false;
};

// The quit signal (its number) that asked the running editor to end, or 0.
// A run that ended so did not succeed, even with every change kept.
int QuitSignal();
// Notes a quit signal for QuitSignal; async-signal-safe (the platform layers
// call it from their handlers).
void NoteQuitSignal(int sig);

class Terminal {
 public:
  // Opens the controlling terminal (the console on Windows) without changing
  // any of its modes, decides whether 24-bit colour may be used and measures
  // the window.
  static sys::Result<std::unique_ptr<Terminal>> New();
#ifndef _WIN32
  // As New, on a given terminal device (tests use a pseudo-terminal).
  static sys::Result<std::unique_ptr<Terminal>> Open(const std::string& device);
#endif
  // A terminal with no device: output goes to sink, the size is fixed, Start
  // and Stop do nothing. For drawing into a byte buffer (tests, benchmarks).
  static std::unique_ptr<Terminal> Headless(int cols, int rows, bool truecolor, Sink sink);

  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Raw mode, alternate screen, bracketed paste, focus reports, the reader
  // task, and (POSIX) the signal handlers that restore the terminal on every
  // way out and across a stop (SIGTSTP restores it, SIGCONT takes it back
  // and queues a resize event so that everything is drawn again). Does
  // nothing when already started.
  sys::Status Start();
  // Puts the terminal back exactly as found. Does nothing unless started; may
  // be called more than once. Never call it from the reader. After a request
  // to end (a quit event: SIGTERM, SIGHUP, SIGINT or SIGQUIT; repeats of it
  // are ignored) the quit signals stay ignored, so the way out that keeps
  // unsaved text cannot be cut short.
  void Stop();
  bool Started() const { return started_; }

  // Window size in cells, as last measured.
  std::pair<int, int> Size() const;

  // Events from the reader. WaitEvent waits at most timeout (forever when
  // negative) and gives nothing on timeout or once stopped and drained.
  std::optional<Event> WaitEvent(std::chrono::milliseconds timeout) { return events_.Wait(timeout); }
  std::optional<Event> PollEvent() { return events_.Poll(); }
  // True once Stop closed the queue: no event will come any more.
  bool EventsClosed() const { return events_.Closed(); }
  // Queues an event from another task of the program (EventWake when work
  // it did for the loop is ready); false once the queue is closed.
  bool Post(Event e) { return events_.Push(std::move(e)); }

  bool Truecolor() const { return truecolor_; }
  // Mouse reports on or off (queued; sent with the next flush, or by Start).
  // Off leaves the terminal's own selection working.
  void SetMouse(bool on);
  bool Mouse() const { return mouseOn_; }
  // Reports of motion with no button held, while mouse reports are on;
  // without it such motion is dropped, even from a terminal that sends it.
  void SetMouseHover(bool on);
  bool MouseHover() const { return hover_; }

  // Queues the window title, kept valid UTF-8, with marks in place of
  // controls and invisible characters.
  void SetTitle(std::string_view title);
  // Queues cursor placement (0-based), shape and visibility.
  void ShowCursor(int x, int y, CursorShape shape);
  void HideCursor();
  // Sends text to the system clipboard through the terminal (OSC 52), then
  // flushes. Terminals that do not support it ignore the sequence.
  sys::Status WriteClipboardOSC52(std::string_view text);

  // The buffered writer: bytes are collected and sent by Flush in one write,
  // so a frame reaches the terminal whole.
  void Write(std::string_view bytes);
  // As Write, but may take over the storage of bytes (left empty, its
  // capacity kept for reuse): a frame is not copied.
  void WriteTake(std::string& bytes);
  sys::Status Flush();

  struct Platform;  // the platform's handles and saved state

 private:
  Terminal();
  void send(Event e);  // from the reader: queue unless mouse events are off
  void reader();
  // The platform's halves of Start and Stop: raw mode on (saving what it
  // changes), the reader woken to end, and everything put back.
  sys::Status platformStart();
  void platformWake();
  void platformStop();

  std::unique_ptr<Platform> plat_;
  Sink sink_;
  std::string w_;
  mutable std::mutex mu_;  // guards cols_ and rows_
  int cols_ = 80, rows_ = 24;
  EventQueue events_;
  std::atomic<bool> stop_{false};
  bool started_ = false;
  bool truecolor_ = true;
  std::atomic<bool> mouseOn_{false};
  std::atomic<bool> hover_{false};
  bool shapeSet_ = false;  // a cursor shape was sent; Stop restores the default
  std::string title_;      // the last title sequence, sent again after a stop
  std::atomic<bool> retitle_{false};
  std::thread reader_;

  friend struct TerminalAccess;
};

}  // namespace kiv::term

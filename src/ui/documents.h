// The open documents: one tab per document, the current one, and the
// options every view shares.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "editor/highlight.h"
#include "editor/options.h"
#include "editor/view.h"
#include "markdown/options.h"

namespace kiv::ui {

struct PreviewState;

// One open document; owns its buffer, view and highlighter.
struct Tab {
  std::unique_ptr<buffer::Buffer> Buf;
  std::unique_ptr<editor::View> View;
  std::unique_ptr<editor::Highlighter> HL;
  std::string previewFile;
  // The preview pane's rows and scroll; made when the pane first shows it.
  std::shared_ptr<PreviewState> Preview;
  // What was last told about the file on disk, so it is told once.
  buffer::DiskChange diskNoticed = buffer::DiskChange::None;

  // Names the document for its lifetime, whatever tabs come and go.
  uint64_t id = 0;
  // Untitled documents are numbered as they are made (0: has a file), so
  // each keeps one recovery file name for its lifetime.
  int untitled = 0;

  // Work on the worker for this document: a save, a look at its file.
  bool saving = false;
  bool diskLooking = false;
  std::chrono::steady_clock::time_point saveSeen{};  // when the loop first saw the save running

  // The periodic recovery copy: the version last written (or being
  // written), when the text last changed, and since when it has differed
  // from the copy.
  uint64_t keptVersion = 0;
  uint64_t seenVersion = 0;
  bool keeping = false;  // a write is on the worker
  bool kept = false;     // this run may have a recovery file for it
  std::chrono::steady_clock::time_point editedAt{}, unkeptSince{};
};

// The name a tab's recovery file is kept under: the document's path, or
// for an untitled one "" (untitled.md) and then untitled-N.md in the
// working folder.
std::string recoveryName(const Tab& t);

// A modified document written aside when the terminal went away.
struct Recovered {
  std::string document;  // its name or path
  std::string file;      // where the text went; empty when nothing could be written
  std::string error;
};

class Documents {
 public:
  Documents(const editor::Options& opts, const markdown::Options& md) : opts_(opts), md_(md) {}

  // The one set of editor options: a view toggle changes it for every tab.
  editor::Options& Opts() { return opts_; }
  const editor::Options& Opts() const { return opts_; }
  const markdown::Options& Markdown() const { return md_; }

  int Count() const { return static_cast<int>(tabs_.size()); }
  int Current() const { return cur_; }
  Tab& At(int i) { return *tabs_[static_cast<size_t>(i)]; }
  const Tab& At(int i) const { return *tabs_[static_cast<size_t>(i)]; }
  Tab& tab() { return At(cur_); }
  const Tab& tab() const { return At(cur_); }
  editor::View& view() { return *tab().View; }
  const editor::View& view() const { return *tab().View; }
  buffer::Buffer& buf() { return *tab().Buf; }
  const buffer::Buffer& buf() const { return *tab().Buf; }

  // Gives a view just made the size of the editor area, so what moves
  // and centres it before the next frame finds its rows. Set once by the
  // application.
  void SetViewSizer(std::function<void(editor::View&)> f) { sizer_ = std::move(f); }

  // Appends a tab for b; the current tab stays.
  void Add(std::unique_ptr<buffer::Buffer> b);
  // The index of the tab whose id is id; -1 once it is closed.
  int IndexOf(uint64_t id) const;
  // Makes tab i current (clamped into range).
  void Select(int i);
  // Makes tab i current, wrapping around; nothing with a single tab.
  void Switch(int i);
  // The tab whose file is path, also under another name (a symbolic or a
  // hard link); -1 when none.
  int Find(const std::string& path) const;
  // True when the only tab is a new document nobody typed into.
  bool Pristine() const;
  // The current tab gets b, with a new view and highlighter.
  void Replace(std::unique_ptr<buffer::Buffer> b);
  // Removes the current tab (and its preview file); the tab that followed
  // it becomes current, and a new document replaces the last one.
  void CloseCurrent();
  // The window title: "* name - kiv" for a modified document.
  std::string Title() const;
  // Removes every tab's preview file.
  void CleanupPreviews();
  // Writes every modified document aside (the terminal went away).
  std::vector<Recovered> WriteRecovery() const;

 private:
  editor::Options opts_;
  markdown::Options md_;
  std::vector<std::unique_ptr<Tab>> tabs_;
  int cur_ = 0;
  uint64_t nextId_ = 1;
  int untitled_ = 0;
  std::function<void(editor::View&)> sizer_;
};

}  // namespace kiv::ui

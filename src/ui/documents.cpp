/*
 * Keeps the open tabs and which one is current; each tab owns its buffer, a view over it that
 * points at the shared options, and a highlighter wired into that view. Add and Replace build the
 * view and highlighter the same way and pass the new view to the sizer. Ids only count up, so code
 * that waited on the worker looks its tab up again with IndexOf rather than keeping an index.
 * Closing the last tab adds a fresh document in its place.
 */
#include "ui/documents.h"

#include <algorithm>

#include <fmt/format.h>

#include "sys/file.h"
#include "web/browse.h"

namespace kiv::ui {

void Documents::Add(std::unique_ptr<buffer::Buffer> b) {
  auto t = std::make_unique<Tab>();
  t->Buf = std::move(b);
  t->View = std::make_unique<editor::View>(t->Buf.get(), &opts_);
  t->HL = std::make_unique<editor::Highlighter>(md_);
  t->View->HL = t->HL.get();
  t->id = nextId_++;
  // Only pathless documents take a number, and the counter never goes back, so a closed untitled
  // tab's number is not reused.
  if (t->Buf->Path().empty()) t->untitled = ++untitled_;
  tabs_.push_back(std::move(t));
  // Sized once the tab counts, since a second tab brings the tab strip.
  if (sizer_) sizer_(*tabs_.back()->View);
}

int Documents::IndexOf(uint64_t id) const {
  for (int i = 0; i < Count(); i++) {
    if (At(i).id == id) return i;
  }
  return -1;
}

std::string recoveryName(const Tab& t) {
  if (!t.Buf->Path().empty()) return t.Buf->Path();
  // The first untitled document gets the empty name; number 3 with working folder /work becomes
  // /work/untitled-3.md, or goes under the temp folder when the working folder is unknown.
  if (t.untitled <= 1) return "";
  auto wd = sys::WorkingDir();
  return sys::Join(wd ? *wd : sys::TempDir(), fmt::format("untitled-{}.md", t.untitled));
}

// With no tabs the upper bound stays 0, so cur_ becomes 0.
void Documents::Select(int i) { cur_ = std::clamp(i, 0, std::max(0, Count() - 1)); }

void Documents::Switch(int i) {
  const int n = Count();
  if (n < 2) return;
  // Negative indexes wrap: with 3 tabs, -1 gives 2 and 3 gives 0.
  cur_ = ((i % n) + n) % n;
}

int Documents::Find(const std::string& path) const {
  for (int i = 0; i < Count(); i++) {
    if (At(i).Buf->IsFile(path)) return i;
  }
  return -1;
}

bool Documents::Pristine() const {
  if (tabs_.size() != 1) return false;
  const buffer::Buffer& b = *tabs_[0]->Buf;
  return b.Path().empty() && !b.Modified() && b.LineCount() == 1 && b.LineLen(0) == 0;
}

void Documents::Replace(std::unique_ptr<buffer::Buffer> b) {
  Tab& t = tab();
  t.Buf = std::move(b);
  t.View = std::make_unique<editor::View>(t.Buf.get(), &opts_);
  t.HL = std::make_unique<editor::Highlighter>(md_);
  t.View->HL = t.HL.get();
  if (sizer_) sizer_(*t.View);
  // Versions count anew in the new buffer.
  t.keptVersion = t.seenVersion = 0;
  t.unkeptSince = {};
  // A new buffer counts its versions from the start again: rows cached for
  // the old one could match its key.
  t.Preview.reset();
}

void Documents::CloseCurrent() {
  web::CleanupPreview(tab().previewFile);
  tabs_.erase(tabs_.begin() + cur_);
  if (tabs_.empty()) Add(buffer::NewBuffer());
  // Only erasing the last tab leaves cur_ past the end; otherwise the following tab has slid into
  // cur_.
  if (cur_ >= Count()) cur_ = Count() - 1;
}

std::string Documents::Title() const {
  std::string t = buf().Modified() ? "* " : "";
  t += buf().DisplayName();
  t += " - kiv";
  return t;
}

void Documents::CleanupPreviews() {
  for (auto& t : tabs_) web::CleanupPreview(t->previewFile);
}

}  // namespace kiv::ui

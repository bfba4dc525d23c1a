#include "editor/highlight.h"

#include <algorithm>

#include "editor/view.h"
#include "sys/runes.h"

namespace kiv::editor {

namespace {

// The Markdown engine reads a byte that is not UTF-8 as U+FFFD.
void asText(std::u32string& text) {
  for (char32_t& r : text) r = sys::TextRune(r);
}

}  // namespace

Highlighter::packed Highlighter::pack(const markdown::LineState& s) {
  packed p;
  p.flags = static_cast<uint8_t>((s.InFence ? kFence : 0) | (s.InFrontMatter ? kFrontMatter : 0) |
                                 (s.InMath ? kMath : 0) | (s.Definition << kDefinitionShift));
  // An open title's closing mark takes the fence mark's place: a line is
  // never inside both.
  p.fenceChar = static_cast<uint8_t>(s.Definition == markdown::LineState::DefTitleOpen ? s.TitleClose : s.FenceChar);
  p.fenceLen = static_cast<uint32_t>(std::max(s.FenceLen, 0));
  if (!s.FenceLang.empty()) {
    auto it = langIndex_.find(s.FenceLang);
    if (it != langIndex_.end()) {
      p.lang = it->second;
    } else if (langs_.size() < UINT16_MAX) {
      // Past the table's size the language is dropped: nothing read from
      // stored states depends on it.
      p.lang = static_cast<uint16_t>(langs_.size());
      langs_.push_back(s.FenceLang);
      langIndex_.emplace(s.FenceLang, p.lang);
    }
  }
  return p;
}

markdown::LineState Highlighter::unpack(const packed& p) const {
  markdown::LineState s;
  s.InFence = p.flags & kFence;
  s.InFrontMatter = p.flags & kFrontMatter;
  s.InMath = p.flags & kMath;
  s.Definition = static_cast<markdown::LineState::DefinitionPart>((p.flags & kDefinition) >> kDefinitionShift);
  (s.Definition == markdown::LineState::DefTitleOpen ? s.TitleClose : s.FenceChar) = static_cast<char>(p.fenceChar);
  s.FenceLen = static_cast<int>(p.fenceLen);
  s.FenceLang = langs_[p.lang];
  return s;
}

markdown::LineState Highlighter::stateBefore(int64_t n) const {
  return n == 0 ? markdown::DocumentStart() : unpack(states_[n - 1]);
}

void Highlighter::Invalidate(int64_t from) {
  if (from < valid_) valid_ = from;
  if (valid_ < 0) valid_ = 0;
}

void Highlighter::takeEdits(View& view) {
  int64_t dirty = view.Buf->TakeDirtyLine();
  if (dirty != buffer::kNoDirtyLine) Invalidate(dirty);
}

void Highlighter::ensure(View& view, int64_t n) {
  takeEdits(view);
  const buffer::Buffer& buf = *view.Buf;
  int64_t lines = buf.LineCount();
  valid_ = std::min(valid_, lines);
  // States grow only as far as lines are reached: opening a huge document
  // colours its first screen without an array for every line.
  auto want = static_cast<size_t>(std::clamp<int64_t>(n + 1, valid_, lines));
  if (states_.size() < want) {
    if (states_.capacity() < want) states_.reserve(std::min(std::max(want, 2 * states_.capacity()), static_cast<size_t>(lines)));
    states_.resize(want);
  }
  std::u32string text;
  for (int64_t i = valid_; i <= n && i < lines; ++i) {
    auto r = buf.LineRunes(i);
    int64_t k = 0;
    const int64_t seen = std::min(r.size(), kColourLimit);
    while (k < seen && markdown::IsWhiteSpace(r[k])) ++k;
    bool definition = i > 0 && (states_[i - 1].flags & kDefinition) != 0;
    if (!definition && (k == seen || !markdown::MayChangeState(r[k]))) {
      // The line can neither open nor close anything: the state flows on
      // (the first line's start marker never does).
      states_[i] = i > 0 && states_[i - 1].flags ? states_[i - 1] : packed{};
    } else {
      text.assign(r.begin(), r.begin() + std::min(r.size(), kColourLimit));
      asText(text);
      states_[i] = pack(markdown::NextLineState(text, stateBefore(i), opts_));
    }
    ++computed_;
  }
  valid_ = std::max(valid_, std::min(n + 1, lines));
}

bool Highlighter::InBlock(View& view, int64_t n) {
  if (n <= 0 || n >= view.Buf->LineCount()) return false;
  ensure(view, n - 1);
  return (states_[n - 1].flags & kBlock) != 0;
}

const std::vector<markdown::Span>& Highlighter::SpansFor(View& view, int64_t n) {
  static const std::vector<markdown::Span> none;
  if (n < 0 || n >= view.Buf->LineCount()) return none;
  version_ = view.Buf->Version();
  ensure(view, n);
  if (n == spansLine_ && version_ == spansVersion_) return spans_;
  auto r = view.Buf->LineRunes(n);
  std::u32string text(r.begin(), r.begin() + std::min(r.size(), kColourLimit));
  asText(text);
  spans_ = markdown::HighlightRunes(text, stateBefore(n), opts_).Spans;
  spansLine_ = n;
  spansVersion_ = version_;
  return spans_;
}

}  // namespace kiv::editor

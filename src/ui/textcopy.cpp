#include "ui/textcopy.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string_view>
#include <utility>

#include "ui/context.h"
#include "ui/documents.h"
#include "ui/layer.h"

namespace kiv::ui {

namespace {

// Copied at once: a few milliseconds at most.
constexpr int64_t kAtOnceLines = 20000;
constexpr int64_t kAtOnceChars = 1 << 20;
// Copied between looks at the clock, so that even one huge line is copied
// a part at a time.
constexpr int64_t kPiece = 1 << 18;

bool small(const buffer::Buffer& b) {
  if (b.LineCount() > kAtOnceLines) return false;
  int64_t chars = 0;
  for (int64_t i = 0; i < b.LineCount() && chars <= kAtOnceChars; i++) chars += b.LineLen(i);
  return chars <= kAtOnceChars;
}

// Copies from line, col onwards until about budget code points are in;
// false once the whole text is.
bool copyPart(const buffer::Buffer& b, int64_t& line, int64_t& col, int64_t budget, std::string& out) {
  const int64_t n = b.LineCount();
  while (line < n && budget > 0) {
    const buffer::LineView v = b.LineRunes(line);
    const int64_t to = col + std::min(v.size() - col, budget);
    v.Sub(col, to).AppendText(out);
    budget -= to - col + 1;
    if (to < v.size()) {
      col = to;
      continue;
    }
    if (line + 1 < n || b.FinalNewline) out += '\n';
    line++;
    col = 0;
  }
  return line < n;
}

// Invisible: it only takes the loop's spare time until the copy is whole,
// then stands for the request until its answer is in.
class textCopy final : public Layer {
 public:
  textCopy(const char* kind, uint64_t tab, TextReady then, const char* dropped)
      : kind(kind), tab_(tab), then_(std::move(then)), dropped_(dropped) {}

  bool Key(Context&, const term::Event&) override { return false; }
  bool Mouse(Context&, const term::Event&) override { return false; }
  bool Paste(Context&, std::string_view) override { return false; }
  void Draw(const Context&, term::Screen&) const override {}
  std::optional<CursorSpot> Cursor(const Context&) const override { return std::nullopt; }
  bool Busy() const override { return !copied_; }

  void Close(Context& ctx) override {
    if (!copied_ && dropped_ != nullptr) ctx.Notify(msgInfo, dropped_);
    ctx.Pop(this);
  }

  void Work(Context& ctx, std::chrono::steady_clock::time_point deadline) override {
    Documents& d = ctx.Docs();
    if (d.IndexOf(tab_) != d.Current()) {
      copied_ = true;
      ctx.Pop(this);
      return;
    }
    const buffer::Buffer& b = d.buf();
    if (b.Version() != version_ || line_ < 0) {
      version_ = b.Version();
      line_ = col_ = 0;
      text_.clear();
    }
    const int64_t n = b.LineCount();
    bool more = true;
    while (more) {
      more = copyPart(b, line_, col_, kPiece, text_);
      // Room for the rest at the first part's bytes per line, so the text
      // is not moved again and again as it grows.
      if (more && !reserved_ && line_ > 0) {
        reserved_ = true;
        const double guess = static_cast<double>(text_.size()) / static_cast<double>(line_) * static_cast<double>(n);
        text_.reserve(static_cast<size_t>(std::min(guess * 1.1, static_cast<double>(buffer::kMaxFileSize))));
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (more) return;
    copied(ctx, std::move(text_));
  }

  // The text is whole: hand it on and wait for the answer.
  void copied(Context& ctx, std::string text) {
    copied_ = true;
    then_(ctx, std::make_shared<const std::string>(std::move(text)));
  }

  const char* const kind;

 private:
  uint64_t tab_;
  TextReady then_;
  const char* dropped_;
  uint64_t version_ = 0;
  int64_t line_ = -1, col_ = 0;
  std::string text_;
  bool reserved_ = false;
  bool copied_ = false;
};

textCopy* request(Context& ctx, const char* kind) {
  for (const auto& l : ctx.Above()) {
    auto* t = dynamic_cast<textCopy*>(l.get());
    if (t != nullptr && std::string_view(t->kind) == kind) return t;
  }
  return nullptr;
}

}  // namespace

bool copyText(Context& ctx, const char* kind, TextReady then, const char* dropped) {
  // A second press while the first is prepared would open a second dialog
  // over the first.
  if (request(ctx, kind) != nullptr) return false;
  const buffer::Buffer& b = ctx.Docs().buf();
  auto layer = std::make_unique<textCopy>(kind, ctx.Docs().tab().id, std::move(then), dropped);
  textCopy* t = layer.get();
  ctx.Push(std::move(layer));
  if (small(b)) {
    std::string text;
    int64_t line = 0, col = 0;
    copyPart(b, line, col, std::numeric_limits<int64_t>::max(), text);
    t->copied(ctx, std::move(text));
  }
  return true;
}

bool endTextRequest(Context& ctx, const char* kind) {
  textCopy* t = request(ctx, kind);
  if (t == nullptr) return false;
  ctx.Pop(t);
  return true;
}

}  // namespace kiv::ui

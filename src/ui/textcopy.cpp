#include "ui/textcopy.h"

#include <algorithm>
#include <chrono>
#include <limits>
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
    v.Sub(col, to).AppendUtf8(out);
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

// Invisible: it only takes the loop's spare time until the copy is whole.
class textCopy final : public Layer {
 public:
  textCopy(uint64_t tab, TextReady then) : tab_(tab), then_(std::move(then)) {}

  bool Key(Context&, const term::Event&) override { return false; }
  bool Mouse(Context&, const term::Event&) override { return false; }
  bool Paste(Context&, std::string_view) override { return false; }
  void Draw(const Context&, term::Screen&) const override {}
  std::optional<CursorSpot> Cursor(const Context&) const override { return std::nullopt; }
  bool Busy() const override { return !done_; }

  void Work(Context& ctx, std::chrono::steady_clock::time_point deadline) override {
    Documents& d = ctx.Docs();
    if (d.IndexOf(tab_) != d.Current()) {
      done_ = true;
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
    done_ = true;
    ctx.Pop(this);
    then_(ctx, std::make_shared<const std::string>(std::move(text_)));
  }

 private:
  uint64_t tab_;
  TextReady then_;
  uint64_t version_ = 0;
  int64_t line_ = -1, col_ = 0;
  std::string text_;
  bool reserved_ = false;
  bool done_ = false;
};

}  // namespace

void copyText(Context& ctx, TextReady then) {
  const buffer::Buffer& b = ctx.Docs().buf();
  if (small(b)) {
    std::string text;
    int64_t line = 0, col = 0;
    copyPart(b, line, col, std::numeric_limits<int64_t>::max(), text);
    then(ctx, std::make_shared<const std::string>(std::move(text)));
    return;
  }
  ctx.Push(std::make_unique<textCopy>(ctx.Docs().tab().id, std::move(then)));
}

}  // namespace kiv::ui

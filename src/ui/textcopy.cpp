#include "ui/textcopy.h"

#include <chrono>
#include <utility>

#include "ui/context.h"
#include "ui/documents.h"
#include "ui/layer.h"

namespace kiv::ui {

namespace {

// Copied at once: a few milliseconds at most.
constexpr int64_t kAtOnceLines = 20000;

void appendLines(const buffer::Buffer& b, int64_t from, int64_t to, std::string& out) {
  const int64_t n = b.LineCount();
  for (int64_t i = from; i < to; i++) {
    b.LineRunes(i).AppendUtf8(out);
    if (i + 1 < n || b.FinalNewline) out += '\n';
  }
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
      line_ = 0;
      text_.clear();
    }
    const int64_t n = b.LineCount();
    while (line_ < n) {
      const int64_t to = std::min(n, line_ + 4096);
      appendLines(b, line_, to, text_);
      // Room for the rest at the first part's bytes per line, so the text
      // is not moved again and again as it grows.
      if (line_ == 0 && to < n) {
        text_.reserve(static_cast<size_t>(static_cast<double>(text_.size()) / static_cast<double>(to) *
                                          static_cast<double>(n) * 1.1));
      }
      line_ = to;
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (line_ < n) return;
    done_ = true;
    ctx.Pop(this);
    then_(ctx, std::make_shared<const std::string>(std::move(text_)));
  }

 private:
  uint64_t tab_;
  TextReady then_;
  uint64_t version_ = 0;
  int64_t line_ = -1;
  std::string text_;
  bool done_ = false;
};

}  // namespace

void copyText(Context& ctx, TextReady then) {
  const buffer::Buffer& b = ctx.Docs().buf();
  if (b.LineCount() <= kAtOnceLines) {
    std::string text;
    appendLines(b, 0, b.LineCount(), text);
    then(ctx, std::make_shared<const std::string>(std::move(text)));
    return;
  }
  ctx.Push(std::make_unique<textCopy>(ctx.Docs().tab().id, std::move(then)));
}

}  // namespace kiv::ui

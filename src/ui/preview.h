// The preview pane beside the editor: the current document drawn as
// formatted text, kept live while the user types. The rows are built off the
// main loop from a snapshot of the text; the pane shows the last finished
// rows until newer ones are ready, so a key never waits for a build.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/layer.h"
#include "ui/previewrender.h"

namespace kiv::ui {

struct previewJob;
class previewWorker;

// A tab's preview: the last finished source and the rows of its parts
// drawn lately, the snapshot being taken and the build under way, and where
// the pane is scrolled. A tab that is never previewed has none.
struct PreviewState {
  ~PreviewState();

  // The finished source; its key is its version, width and theme.
  std::shared_ptr<const PreviewSource> src;
  // Rows of the parts of src in and near the view, by part.
  std::map<size_t, std::shared_ptr<const PreviewRows>> parts;

  // The lines being shared, a slice per turn of the loop; snapLine < 0: none.
  std::shared_ptr<PreviewSource> snap;
  int64_t snapLine = -1;
  uint64_t seenVersion = 0;
  std::shared_ptr<previewJob> job;

  // The first row shown: a row of a part. The pane follows the editor's
  // first line until the wheel scrolls it by hand (detached); the editor's
  // next scroll, or switching the pane off and on, attaches it again.
  size_t topPart = 0;
  int64_t topRow = 0;
  bool detached = false;
  int64_t editorTop = -1;

  bool Updating() const { return job != nullptr || snapLine >= 0; }
  // Rows of part i, rendered when not at hand.
  const PreviewRows& Part(size_t i);
};

class PreviewPane final : public Layer {
 public:
  PreviewPane();
  ~PreviewPane() override;

  bool Key(Context&, const term::Event&) override { return false; }
  bool Mouse(Context& ctx, const term::Event& e) override;
  bool Paste(Context&, std::string_view) override { return false; }
  void Settle(Context& ctx, int w, int h) override;
  void Draw(const Context& ctx, term::Screen& scr) const override;
  std::optional<CursorSpot> Cursor(const Context&) const override { return std::nullopt; }
  // While a snapshot is being taken or a build runs, the loop must come
  // back soon to continue it or to show its rows.
  int WakeMs() const override { return wake_; }

 private:
  std::unique_ptr<previewWorker> worker_;
  int wake_ = -1;
};

// Shows or hides the pane and scrolls it back to the editor.
void togglePreview(Context& ctx);

}  // namespace kiv::ui

#include <string>

#include "buffer/disk.h"
#include "cli/run.h"
#include "sys/file.h"
#include "term/tty.h"
#include "ui/app.h"

namespace kiv::cli {

sys::Status runInteractive(const options& o, const std::vector<std::string>& files,
                           const std::string& stdinFile) {
  // Copies of standard input that killed runs left behind; the text typed
  // into them is in their recovery files.
  buffer::RemoveStaleTemps(sys::TempDir(), "kiv-stdin-", ".md");
  ui::Config cfg;
  cfg.Files = files;
  cfg.StdinFile = stdinFile;
  cfg.Theme = o.theme;
  cfg.ReadOnly = o.readOnly;
  cfg.NoMouse = o.noMouse;
  cfg.NoMenu = o.noMenu;
  cfg.Zen = o.zen;
  cfg.Editor = &o.editor;
  cfg.Markdown = &o.markdown;
  cfg.StartLine = o.startLine;
  cfg.Vault = o.vault;
  auto app = ui::App::New(std::move(cfg));
  if (!app) return app.error();
  if (auto st = (*app)->Run(); !st) return st;
  // Ended by a signal: every change was kept (and the editor said where),
  // but this is not the user's own quit.
  if (int sig = term::QuitSignal(); sig != 0) return sys::Error("ended by signal " + std::to_string(sig));
  return sys::Ok();
}

}  // namespace kiv::cli

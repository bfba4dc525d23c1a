#include "cli/run.h"
#include "ui/app.h"

namespace kiv::cli {

sys::Status runInteractive(const options& o, const std::vector<std::string>& files) {
  ui::Config cfg;
  cfg.Files = files;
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
  return (*app)->Run();
}

}  // namespace kiv::cli

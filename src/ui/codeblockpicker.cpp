#include <memory>
#include <string>

#include "markdown/codehl.h"
#include "ui/dialog.h"
#include "ui/format.h"
#include "ui/util.h"

namespace kiv::ui {

// Any name can be typed: when the filter matches no language, one "custom"
// item offers the text itself, replaced as the text changes. The language
// typed, by its name or another name for it, comes first, then the ones
// whose names begin with the text, so Enter inserts what was typed.
void promptCodeBlock(Context& ctx) {
  static constexpr std::string_view kLanguages[] = {
      "",      "go",     "python", "javascript", "typescript", "rust",       "c",       "cpp",
      "csharp", "java",  "kotlin", "swift",      "ruby",       "php",        "shell",   "powershell",
      "sql",   "json",   "yaml",   "toml",       "html",       "css",        "xml",     "markdown",
      "diff",  "dockerfile", "make", "lua",      "r",          "dart",       "scala",   "haskell",
      "elixir", "zig",   "hcl",    "protobuf",   "mermaid",    "text",
  };
  auto d = std::make_unique<ListDialog>();
  d->title = "Fenced code block";
  d->prompt = "Language (type any name)";
  for (std::string_view lang : kLanguages) {
    std::string label = lang.empty() ? "(no language)" : std::string(lang);
    std::string detail = lang.empty() ? "plain block" : lang == "mermaid" ? "diagram" : "";
    d->list.items.push_back({label, detail, std::string(lang), 0});
  }
  d->list.rank = [](const ListItem& it, std::string_view q) {
    const std::string name = foldCase(it.Value);
    if (name.empty()) return 2;
    if (name == q || markdown::LanguageOfAlias(q) == name) return 0;
    return name.starts_with(q) ? 1 : 2;
  };
  d->refilter();
  d->focusList = true;
  const size_t fixed = d->list.items.size();
  d->onChange = [dlg = d.get(), fixed](Context&, const std::string& text) {
    dlg->list.items.resize(fixed);
    dlg->refilter();
    std::string name(trimArg(text));
    if (name.empty() || !dlg->list.filtered.empty()) return;
    dlg->list.items.push_back({name, "custom", name, 0});
    dlg->refilter();
  };
  d->onPick = [](Context& c, const ListItem& it) {
    c.Docs().view().InsertCodeBlock(it.Value);
    afterEdit(c);
  };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui

/*
 * Builds a filterable list dialog of callout types. Picking one inserts that callout into the
 * current view and then runs the shared after-edit step. Each item's label is its type in capitals
 * inside "[!…]", its detail is the description, and its value is the lowercase type that the view
 * receives.
 */
#include <memory>
#include <string>
#include <utility>

#include "ui/dialog.h"
#include "ui/format.h"

namespace kiv::ui {

void promptCallout(Context& ctx) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"note", "General note"},         {"tip", "A helpful hint"},
      {"important", "Something not to miss"}, {"info", "Background information"},
      {"todo", "Work still to do"},     {"abstract", "A summary"},
      {"success", "Something that worked"},   {"question", "An open question"},
      {"warning", "Proceed with care"}, {"failure", "Something that did not work"},
      {"danger", "A serious hazard"},   {"bug", "A known defect"},
      {"example", "A worked example"},  {"quote", "A quotation"},
  };
  auto d = std::make_unique<ListDialog>();
  d->title = "Insert callout";
  d->prompt = "Filter";
  for (auto [type, about] : kTypes) {
    std::string label = "[!";
    // This turns the type to capitals by offset from 'a', which works because every entry in
    // kTypes is lowercase ASCII letters: "tip" becomes "[!TIP]".
    for (char ch : type) label += static_cast<char>(ch - 'a' + 'A');
    d->list.items.push_back({label + "]", std::string(about), std::string(type), 0});
  }
  d->refilter();
  d->focusList = true;
  d->onPick = [](Context& c, const ListItem& it) {
    c.Docs().view().InsertCallout(it.Value);
    afterEdit(c);
  };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui

// The menus and help pages on the 100 MB corpus document: a step through an
// open menu and opening the help page, each from its key to the frame
// written. Both cost what is on screen, whatever the document's size.
#include <memory>

#include <benchmark/benchmark.h>

#include "support/app.h"
#include "ui/menu.h"
#include "ui/overlay.h"

namespace kiv::ui {
namespace {

term::Event press(term::Key k) {
  term::Event e;
  e.Kind = term::EventKey;
  e.Key = k;
  return e;
}

std::unique_ptr<App>& bigApp(benchmark::State& state) {
  static std::unique_ptr<App> app;
  if (!app) app = kiv::bench::OpenApp(state, "doc100m.md");
  return app;
}

// Down in the open Edit menu, whose greyed items ask the document.
void BM_MenuStep100M(benchmark::State& state) {
  auto& app = bigApp(state);
  if (!app) return;
  App& a = *app;
  a.Do(ActMenu);
  a.handle(press(term::KeyRight));
  for (auto _ : state) {
    a.handle(press(term::KeyDown));
    a.draw();
  }
  if (!dynamic_cast<MenuBar*>(a.Top())) state.SkipWithError("the menu closed");
  a.handle(press(term::KeyEsc));
}
BENCHMARK(BM_MenuStep100M)->Unit(benchmark::kMicrosecond);

// F1: the page built from the tables, then drawn; Esc closes it again.
void BM_OpenHelp100M(benchmark::State& state) {
  auto& app = bigApp(state);
  if (!app) return;
  App& a = *app;
  for (auto _ : state) {
    a.handle(press(term::KeyF1));
    a.draw();
    if (!dynamic_cast<Overlay*>(a.Top())) state.SkipWithError("no help page");
    state.PauseTiming();
    a.handle(press(term::KeyEsc));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenHelp100M)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kiv::ui

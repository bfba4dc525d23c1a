// The command bar's suggestions per key, the file browser on a folder of
// 10,000 notes (the corpus vault flattened), and the outline and statistics
// of the 100 MB corpus document.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "support/app.h"
#include "ui/commandbar.h"
#include "ui/documents.h"
#include "ui/filebrowser.h"

namespace kiv::ui {
namespace {

namespace fs = std::filesystem;
using kiv::bench::Key;
using kiv::bench::Typed;

void BM_CommandBarKey(benchmark::State& state) {
  auto app = kiv::bench::OpenApp(state, "doc10m.md");
  if (!app) return;
  app->Do(ActCommandBar);
  auto* bar = dynamic_cast<CommandBar*>(app->Top());
  for (auto _ : state) {
    app->handle(Typed(U'r'));  // "/r": many names and aliases
    app->handle(Typed(U'q'));  // "/rq": none, the loose match
    app->handle(Key(term::KeyBackspace));
    app->handle(Key(term::KeyBackspace));
  }
  if (bar == nullptr || bar->suggestions.size() != Commands().size()) state.SkipWithError("the bar is not back at /");
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_CommandBarKey)->Unit(benchmark::kMicrosecond);

// A folder of 10,000 notes: the corpus vault's files, linked into one folder.
const std::string& flatVault() {
  static const std::string dir = [] {
    std::string d = (fs::temp_directory_path() / ("kiv-bench-flat-" + std::to_string(getpid()))).string();
    fs::create_directories(d);
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(kiv::bench::CorpusPath("vault10k"))) {
      if (!e.is_regular_file()) continue;
      std::error_code ec;
      fs::create_hard_link(e.path(), fs::path(d) / (std::to_string(n++) + "-" + e.path().filename().string()), ec);
      if (ec) fs::copy_file(e.path(), fs::path(d) / (std::to_string(n) + "-" + e.path().filename().string()), ec);
    }
    std::atexit([] { fs::remove_all(flatVault()); });
    return d;
  }();
  return dir;
}

// From the command to the browser drawn.
void BM_FileBrowserOpen10k(benchmark::State& state) {
  auto app = kiv::bench::OpenApp(state, "doc10m.md");
  if (!app) return;
  const std::string dir = flatVault();
  for (auto _ : state) {
    RunCommand(*app, "/open " + dir);
    app->draw();
    state.PauseTiming();
    if (app->Top() == nullptr) {
      state.SkipWithError("no browser opened");
      return;
    }
    app->handle(Key(term::KeyEsc));
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(browserItems(dir)->size());
}
BENCHMARK(BM_FileBrowserOpen10k)->Unit(benchmark::kMillisecond);

// One key typed into the browser's filter, to the frame drawn.
void BM_FileBrowserFilterKey10k(benchmark::State& state) {
  auto app = kiv::bench::OpenApp(state, "doc10m.md");
  if (!app) return;
  RunCommand(*app, "/open " + flatVault());
  app->draw();
  for (auto _ : state) {
    app->handle(Typed(U'n'));
    app->draw();
    app->handle(Key(term::KeyBackspace));
    app->draw();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FileBrowserFilterKey10k)->Unit(benchmark::kMillisecond);

// From the key to the picker drawn. The text is copied a part per turn of
// the loop (10 ms each, as the loop gives them) and read on other tasks;
// loop_ms is the longest the loop was held at once, by the key or a part.
void promptOn100M(benchmark::State& state, Action a) {
  static std::unique_ptr<App> app;
  if (!app) app = kiv::bench::OpenApp(state, "doc100m.md");
  if (!app) return;
  double loopMs = 0;
  auto held = [&loopMs](auto step) {
    auto t0 = std::chrono::steady_clock::now();
    bool more = step();
    loopMs = std::max(loopMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    return more;
  };
  for (auto _ : state) {
    held([&] {
      app->Do(a);
      return true;
    });
    while (held([&] { return app->work(App::Clock::now() + std::chrono::milliseconds(10)); })) {
    }
    app->FinishJobs();
    app->draw();
    state.PauseTiming();
    if (app->Top() == nullptr) {
      state.SkipWithError("nothing opened");
      return;
    }
    app->handle(Key(term::KeyEsc));
    state.ResumeTiming();
  }
  state.counters["loop_ms"] = loopMs;
}
void BM_Outline100M(benchmark::State& state) { promptOn100M(state, ActOutline); }
void BM_Stats100M(benchmark::State& state) { promptOn100M(state, ActStats); }
BENCHMARK(BM_Outline100M)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Stats100M)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kiv::ui

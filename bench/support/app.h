// Opening a benchmark document in a headless application, as the program
// does, and the keys the benchmarks type.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "support/corpus.h"
#include "ui/app.h"

namespace kiv::bench {

// Peak resident memory of the process so far, in MiB.
inline double PeakMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The application on a 120x40 headless terminal with the corpus document
// name open and its first frame drawn; bytesOut gets the bytes written.
inline std::unique_ptr<ui::App> OpenApp(benchmark::State& state, const std::string& name,
                                        size_t* bytesOut = nullptr) {
  ui::Config cfg;
  cfg.Files = {CorpusPath(name)};
  // Shared with the terminal: keystroke benchmarks keep the application
  // after this function returns.
  auto bytes = std::make_shared<size_t>(0);
  auto sink = [bytes](std::string_view s) {
    *bytes += s.size();
    return sys::Ok();
  };
  auto app = ui::App::NewOn(term::Terminal::Headless(120, 40, true, sink), cfg);
  if (!app) {
    state.SkipWithError(app.error().Message().c_str());
    return nullptr;
  }
  (*app)->draw();
  if (bytesOut) *bytesOut = *bytes;
  return std::move(*app);
}

inline term::Event Typed(char32_t r) {
  term::Event e;
  e.Kind = term::EventKey;
  e.Key = term::KeyRune;
  e.Rune = r;
  return e;
}

inline term::Event Key(term::Key k, term::Mod mod = 0) {
  term::Event e;
  e.Kind = term::EventKey;
  e.Key = k;
  e.Mod = mod;
  return e;
}

}  // namespace kiv::bench

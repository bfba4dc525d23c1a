// Indexing the 10,000-note vault: a full build, the check for changed notes,
// a rebuild after one note changed, and a build of two copies side by side
// (20,000 notes). Peak memory is the process's, so the full build runs first.
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "support/corpus.h"
#include "vault/vault.h"

namespace {

namespace fs = std::filesystem;
using namespace kiv::vault;

double peakMiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// CPU time of every thread of the process, in milliseconds: on a shared
// machine the wall clock also counts other programs' turns.
double cpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

// Reports the process's CPU time per iteration since start.
struct CpuClock {
  double start = cpuMs();
  void report(benchmark::State& state) const {
    state.counters["cpuMs"] = (cpuMs() - start) / static_cast<double>(state.iterations());
  }
};

void counters(benchmark::State& state, const Index& ix) {
  size_t links = 0;
  for (const Note& n : ix.Notes) links += n.Links.size();
  state.counters["notes"] = static_cast<double>(ix.Notes.size());
  state.counters["links"] = static_cast<double>(links);
  state.counters["peakMiB"] = peakMiB();
}

bool check(benchmark::State& state, const kiv::sys::Result<Index>& ix, size_t notes) {
  if (!ix.ok()) {
    state.SkipWithError(ix.error().Message().c_str());
    return false;
  }
  if (ix->Notes.size() != notes || ix->Truncated) {
    state.SkipWithError(("indexed " + std::to_string(ix->Notes.size()) + " notes").c_str());
    return false;
  }
  return true;
}

// A writable copy of the vault (or of two, side by side) in the temporary folder.
struct Copy {
  std::string dir;
  explicit Copy(int copies) {
    dir = (fs::temp_directory_path() / ("kiv-bench-vault-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    for (int i = 0; i < copies; ++i) {
      fs::copy(kiv::bench::CorpusPath("vault10k"), dir + "/copy" + std::to_string(i), fs::copy_options::recursive);
    }
  }
  ~Copy() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_Build_Vault10k(benchmark::State& state) {
  const std::string root = kiv::bench::CorpusPath("vault10k");
  CpuClock cpu;
  for (auto _ : state) {
    auto ix = Build(root, {});
    if (!check(state, ix, 10000)) return;
    counters(state, *ix);
  }
  cpu.report(state);
}
BENCHMARK(BM_Build_Vault10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stale_Vault10k(benchmark::State& state) {
  auto ix = Build(kiv::bench::CorpusPath("vault10k"), {});
  if (!check(state, ix, 10000)) return;
  CpuClock cpu;
  for (auto _ : state) {
    if (ix->Stale()) {
      state.SkipWithError("the untouched vault looks changed");
      return;
    }
  }
  cpu.report(state);
}
BENCHMARK(BM_Stale_Vault10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rebuild_OneNoteChanged(benchmark::State& state) {
  Copy copy(1);
  auto ix = Build(copy.dir + "/copy0", {});
  if (!check(state, ix, 10000)) return;
  Index cur = std::move(*ix);
  const std::string note = copy.dir + "/copy0/area42/note04242.md";
  int round = 0;
  CpuClock cpu;
  for (auto _ : state) {
    state.PauseTiming();
    fs::last_write_time(note, fs::last_write_time(note) + std::chrono::seconds(++round));
    state.ResumeTiming();
    auto next = Rebuild(std::move(cur), {});
    if (!check(state, next, 10000)) return;
    cur = std::move(*next);
  }
  cpu.report(state);
  counters(state, cur);
}
BENCHMARK(BM_Rebuild_OneNoteChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Build_Vault20k(benchmark::State& state) {
  Copy copy(2);
  CpuClock cpu;
  for (auto _ : state) {
    auto ix = Build(copy.dir, {});
    if (!check(state, ix, 20000)) return;
    counters(state, *ix);
  }
  cpu.report(state);
}
BENCHMARK(BM_Build_Vault20k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

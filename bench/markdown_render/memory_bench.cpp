// Peak memory of one parse and render, each in a fresh child process: the
// 10 MB benchmark document, and every hostile input family at 10 MB. A
// family should stay within 4x of the document (see the ratio counter).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "markdown/ast.h"
#include "markdown/html.h"
#include "support/corpus.h"
#include "support/mdfamilies.h"

namespace {

using namespace kiv::markdown;

long residentKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Memory the parse and render of text add to the process at their peak, in
// MiB, measured in a child so no earlier run's blocks are reused; -1 when
// the child fails.
double peakMiB(const std::string& text) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    long before = residentKiB();
    {
      Document doc = Parse(text);
      std::string html = RenderHTML(doc, ".md", true, true, false);
      benchmark::DoNotOptimize(html.data());
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    double mib = static_cast<double>(ru.ru_maxrss - before) / 1024.0;
    ssize_t w = write(fds[1], &mib, sizeof mib);
    _exit(w == sizeof mib ? 0 : 1);
  }
  close(fds[1]);
  double mib = -1;
  if (read(fds[0], &mib, sizeof mib) != sizeof mib) mib = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? mib : -1;
}

double docPeak = 0;

void BM_PeakMemory_Doc10m(benchmark::State& state) {
  const std::string text = kiv::bench::ReadCorpus("doc10m.md");
  if (text.empty()) {
    state.SkipWithError("doc10m.md not found; set KIV_CORPUS");
    return;
  }
  double mib = 0;
  for (auto _ : state) mib = peakMiB(text);
  if (mib < 0) state.SkipWithError("the child process failed");
  docPeak = mib;
  state.counters["peak_MiB"] = mib;
}
BENCHMARK(BM_PeakMemory_Doc10m)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PeakMemory(benchmark::State& state, const kiv::bench::family* f) {
  const std::string text = f->make(kiv::bench::FamilyCount(*f, 10'000'000));
  double mib = 0;
  for (auto _ : state) mib = peakMiB(text);
  if (mib < 0) state.SkipWithError("the child process failed");
  state.counters["peak_MiB"] = mib;
  if (docPeak > 0) state.counters["x_doc10m"] = mib / docPeak;
}

const bool kRegistered = [] {
  for (const kiv::bench::family& f : kiv::bench::kFamilies)
    benchmark::RegisterBenchmark((std::string("BM_PeakMemory/") + f.name).c_str(), BM_PeakMemory, &f)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  return true;
}();

}  // namespace

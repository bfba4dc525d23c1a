// Loading, saving, searching, replacing and typing on the 100 MB corpus
// document. Each benchmark checks what it produced against an independent
// count or the original bytes.
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "buffer/buffer.h"
#include "buffer/search.h"

namespace kiv::buffer {
namespace {

std::string corpusPath() {
  // KIV_CORPUS names the corpus directory; when it is unset the path is relative to the working
  // directory, giving build/corpus/doc100m.md.
  const char* dir = std::getenv("KIV_CORPUS");
  return std::string(dir ? dir : "build/corpus") + "/doc100m.md";
}

const std::string& original() {
  // The file is read on the first call and kept for the whole run, so every benchmark compares
  // against one in-memory copy of the corpus bytes; a file that cannot be opened yields an empty
  // string.
  static const std::string data = [] {
    std::ifstream in(corpusPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }();
  return data;
}

double peakRssMiB() {
  rusage ru{};
  // ru_maxrss is the highest resident size the process has reached so far, not the current size,
  // so later calls never return less; it is read as KiB, the Linux unit, hence the division to
  // MiB.
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// On failure this marks the benchmark skipped and returns null, so every caller must return at
// once on null.
std::unique_ptr<Buffer> load(benchmark::State& state) {
  auto b = Load(corpusPath());
  if (!b.ok()) {
    state.SkipWithError(("cannot load the corpus: " + b.error().Message()).c_str());
    return nullptr;
  }
  return std::move(b).value();
}

int64_t countLines(const std::string& s) {
  int64_t n = std::count(s.begin(), s.end(), '\n');
  // A final line without a newline still counts: a, newline, b has one newline and no trailing
  // one, giving 2; a followed by a newline gives 1; an empty string gives 0.
  return (!s.empty() && s.back() != '\n') ? n + 1 : n;
}

// Occurrences of a lower-case ASCII word standing alone, counted on the raw
// bytes with the same word rule as the matcher.
int64_t countWord(const std::string& text, const std::string& word) {
  // Letters, digits, underscore, hyphen and every byte of 0x80 or above are word characters, so a
  // hit touching any of them is not standalone.
  auto isWord = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c >= 0x80; };
  // Only the copy is folded to lower case, so word must already be lower case to match at all.
  std::string low = text;
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int64_t n = 0;
  // Each search restarts at at + 1, so overlapping hits are each tested. Example: in the folded
  // text the-the then, the hit at 0 is followed by a hyphen, the one at 4 is preceded by it and
  // the one at 8 is followed by n, so the count is 0.
  for (size_t at = low.find(word); at != std::string::npos; at = low.find(word, at + 1)) {
    bool before = at > 0 && isWord(static_cast<unsigned char>(low[at - 1]));
    bool after = at + word.size() < low.size() && isWord(static_cast<unsigned char>(low[at + word.size()]));
    if (!before && !after) ++n;
  }
  return n;
}

// Load runs first, before anything else holds memory, so the peak it
// reports is the load's own; the text is checked only afterwards.
void BM_Load(benchmark::State& state) {
  double before = peakRssMiB();
  double peak = 0;
  std::unique_ptr<Buffer> b;
  for (auto _ : state) {
    // The previous iteration's buffer is freed before loading again, so two copies never coexist
    // and inflate the peak.
    b.reset();
    b = load(state);
    if (!b) return;
    // peak can only grow, because ru_maxrss does; peak_before records what the process had already
    // reached when the benchmark began.
    peak = std::max(peak, peakRssMiB());
  }
  state.counters["peak_MiB"] = peak;
  state.counters["peak_before_MiB"] = before;
  // b is the last iteration's buffer; both its line count and its full text must match the corpus.
  if (b->LineCount() != countLines(original()) || b->Text() != original()) state.SkipWithError("wrong text loaded");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(original().size()));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Save(benchmark::State& state) {
  auto b = load(state);
  if (!b) return;
  // The process id keeps concurrent runs from writing to the same file.
  std::string out = "/tmp/kiv-bench-save-" + std::to_string(::getpid()) + ".md";
  for (auto _ : state) {
    // Each iteration overwrites the same file; only the last write is read back below.
    auto s = b->SaveAs(out);
    if (!s.ok()) {
      state.SkipWithError(s.error().Message().c_str());
      break;
    }
  }
  std::ifstream in(out, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (ss.str() != original()) state.SkipWithError("saved bytes differ from the original");
  // The file is removed whether or not the comparison passed.
  std::remove(out.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(original().size()));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindAllLiteral(benchmark::State& state) {
  auto b = load(state);
  if (!b) return;
  // The expected count is countWord's case-folded, standalone-word count, so the run passes only
  // if the matcher built here finds exactly those occurrences.
  auto m = NewMatcher("the", false, true, false);
  int64_t want = countWord(original(), "the");
  for (auto _ : state) {
    auto found = b->FindAll(&*m, 0);
    if (static_cast<int64_t>(found.size()) != want) state.SkipWithError("wrong match count");
    state.counters["matches"] = static_cast<double>(found.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(original().size()));
}
BENCHMARK(BM_FindAllLiteral)->Unit(benchmark::kMillisecond);

void BM_FindAllLiteralRare(benchmark::State& state) {
  auto b = load(state);
  if (!b) return;
  auto m = NewMatcher("Gruber", true, false, false);
  int64_t want = 0;
  // This is a case-sensitive count of every occurrence, stepping one byte at a time, taken on
  // original() before the timed loop.
  for (size_t at = original().find("Gruber"); at != std::string::npos; at = original().find("Gruber", at + 1)) ++want;
  for (auto _ : state) {
    auto found = b->FindAll(&*m, 0);
    if (static_cast<int64_t>(found.size()) != want) state.SkipWithError("wrong match count");
    state.counters["matches"] = static_cast<double>(found.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(original().size()));
}
BENCHMARK(BM_FindAllLiteralRare)->Unit(benchmark::kMillisecond);

void findAllRegexp(benchmark::State& state, const char* expr) {
  auto b = load(state);
  if (!b) return;
  auto m = NewMatcher(expr, true, false, true);
  // Independent count: the same expression, one line at a time.
  int64_t want = 0;
  // Lines are matched one at a time, so this count includes only matches lying within a single
  // line; FindAll over the whole buffer from position 0 must give the same number.
  for (int64_t l = 0; l < b->LineCount(); ++l) want += static_cast<int64_t>(m->matchLine(b->LineRunes(l)).size());
  for (auto _ : state) {
    auto found = b->FindAll(&*m, 0);
    if (static_cast<int64_t>(found.size()) != want) state.SkipWithError("wrong match count");
    state.counters["matches"] = static_cast<double>(found.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(original().size()));
}

void BM_FindAllRegexp(benchmark::State& state) { findAllRegexp(state, "[0-9]+\\.[0-9]+"); }
BENCHMARK(BM_FindAllRegexp)->Unit(benchmark::kMillisecond);

void BM_FindAllRegexpCommon(benchmark::State& state) { findAllRegexp(state, "\\b[Tt]he\\b"); }
BENCHMARK(BM_FindAllRegexpCommon)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll(benchmark::State& state) {
  auto m = NewMatcher("the", false, true, false);
  int64_t want = countWord(original(), "the");
  for (auto _ : state) {
    // Loading is paused so that only ReplaceAll is timed; each iteration needs a fresh buffer
    // because the replacement changes the text.
    state.PauseTiming();
    auto b = load(state);
    if (!b) return;
    state.ResumeTiming();
    int64_t n = b->ReplaceAll(&*m, "a");
    state.PauseTiming();
    if (n != want) state.SkipWithError("wrong replacement count");
    state.counters["replaced"] = static_cast<double>(n);
    // The undo history size is given in MiB, that is UndoMemory divided by 1 << 20 = 1,048,576.
    state.counters["history_MiB"] = static_cast<double>(b->UndoMemory()) / (1 << 20);
    auto cur = b->Undo();
    // After one Undo nothing may remain to undo, which holds only if all the replacements were
    // recorded as a single step.
    if (!cur || b->CanUndo()) state.SkipWithError("replace all was not one undo step");
    // The buffer is freed while timing is paused, so releasing 100 MB is not counted.
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReplaceAllUndo(benchmark::State& state) {
  auto m = NewMatcher("the", false, true, false);
  for (auto _ : state) {
    state.PauseTiming();
    auto b = load(state);
    if (!b) return;
    // The replacement is untimed setup; only the Undo that follows is measured.
    b->ReplaceAll(&*m, "a");
    state.ResumeTiming();
    auto cur = b->Undo();
    state.PauseTiming();
    if (!cur) state.SkipWithError("nothing undone");
    if (b->Text() != original()) state.SkipWithError("undo did not restore the text");
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReplaceAllUndo)->Unit(benchmark::kMillisecond)->Iterations(2);

// Typing 10,000 characters as a person would: a key every 150 ms, a pause
// now and then, a line break every 60 characters.
void BM_TypingHistory(benchmark::State& state) {
  auto b = load(state);
  if (!b) return;
  // A fake clock starts at steady_clock's epoch; the lambda captures now by reference, so the
  // buffer sees each advance made below.
  auto now = std::chrono::steady_clock::time_point{};
  b->SetUndoClock([&] { return now; });
  int64_t before = b->CountChars();
  const std::string words = "the quick brown fox jumps over the lazy dog ";
  // Typing starts at column 0 of the middle line; Insert returns the position after the inserted
  // text, which becomes the next insertion point.
  Pos cur{b->LineCount() / 2, 0};
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      // Every 60th key (i = 59, 119, ...) is a line break instead of words[i % 44], since the
      // phrase is 44 bytes long.
      std::string key = (i % 60 == 59) ? "\n" : std::string(1, words[static_cast<size_t>(i) % words.size()]);
      b->NoteCursor(cur);
      cur = b->Insert(cur, key);
      b->SetCursorAfter(cur);
      // Keys are 150 ms apart, except at i = 0, 97, 194, ..., where the gap is 2000 ms and stands
      // for a pause.
      now += std::chrono::milliseconds(i % 97 == 0 ? 2000 : 150);
    }
  }
  int64_t added = b->CountChars() - before;
  // Each key adds exactly one character, so the total must be 10,000 per iteration.
  if (added != 10000 * state.iterations()) state.SkipWithError("wrong number of characters typed");
  state.counters["history_KiB"] = static_cast<double>(b->UndoMemory()) / 1024;
  // 2 << 20 is 2,097,152 bytes, the limit on the history left by all the typing.
  if (b->UndoMemory() >= 2 << 20) state.SkipWithError("history over 2 MB");
}
BENCHMARK(BM_TypingHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kiv::buffer

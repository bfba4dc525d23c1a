// The mouse on the 100 MB corpus document, each from the event's handling to
// the frame written: a click, a step of a drag (within the text and past its
// bottom edge, which scrolls), and a wheel notch, in the middle of the
// document and at its end; and a Ctrl+click and a click without wrapping in a
// line of ten million characters.
#include <memory>

#include <benchmark/benchmark.h>

#include "support/app.h"

namespace kiv::ui {
namespace {

using kiv::bench::OpenApp;

term::Event mouseEvent(term::MouseAction act, term::MouseButton b, int x, int y) {
  term::Event e;
  e.Kind = term::EventMouse;
  e.Action = act;
  e.Button = b;
  e.X = x;
  e.Y = y;
  return e;
}

// The document open with the view at its middle line (or its last).
std::unique_ptr<App> openAt(benchmark::State& state, bool atEnd) {
  auto app = OpenApp(state, "doc100m.md");
  if (!app) return nullptr;
  editor::View& v = app->Docs().view();
  const int64_t n = app->Docs().buf().LineCount();
  v.MoveToLine(atEnd ? n : n / 2, false);
  v.CenterCursor();
  app->draw();  // the highlighter catches up once, as the user scrolls there
  return app;
}

void click(benchmark::State& state, bool atEnd) {
  auto app = openAt(state, atEnd);
  if (!app) return;
  const int64_t top = app->Docs().view().TopLine;
  int i = 0;
  for (auto _ : state) {
    // Rows apart, so each press is a single click.
    app->handle(mouseEvent(term::MousePress, term::ButtonLeft, 20, 5 + 10 * (i++ % 2)));
    app->draw();
  }
  const editor::View& v = app->Docs().view();
  if (v.Cursor.Line < top || v.Cursor.Line > top + 40 || v.HasSelection()) {
    state.SkipWithError("the click did not place the cursor on screen");
  }
}
void BM_Click100M(benchmark::State& state) { click(state, false); }
void BM_ClickLastLines100M(benchmark::State& state) { click(state, true); }
BENCHMARK(BM_Click100M)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickLastLines100M)->Unit(benchmark::kMicrosecond);

// Motion with the left button held after a press; past the bottom edge each
// step scrolls a row.
void drag(benchmark::State& state, bool pastEdge) {
  auto app = openAt(state, false);
  if (!app) return;
  app->handle(mouseEvent(term::MousePress, term::ButtonLeft, 10, 3));
  const int64_t top = app->Docs().view().TopLine;
  int i = 0;
  for (auto _ : state) {
    const int y = pastEdge ? 39 : 10 + (i++ % 20);
    app->handle(mouseEvent(term::MouseMotion, term::ButtonLeft, 30, y));
    app->draw();
  }
  const editor::View& v = app->Docs().view();
  const bool scrolled = v.TopLine > top;
  if (!v.HasSelection() || scrolled != pastEdge) state.SkipWithError("the drag did not select as expected");
}
void BM_DragStep100M(benchmark::State& state) { drag(state, false); }
void BM_DragScrollStep100M(benchmark::State& state) { drag(state, true); }
BENCHMARK(BM_DragStep100M)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragScrollStep100M)->Unit(benchmark::kMicrosecond);

void BM_WheelNotch100M(benchmark::State& state) {
  auto app = openAt(state, false);
  if (!app) return;
  const int64_t top = app->Docs().view().TopLine;
  int64_t n = 0;
  for (auto _ : state) {
    app->handle(mouseEvent(term::MousePress, term::WheelDown, 20, 10));
    app->draw();
    n++;
  }
  if (app->Docs().view().TopLine <= top) state.SkipWithError("the wheel did not scroll");
  state.counters["rows"] = static_cast<double>(3 * n);
}
BENCHMARK(BM_WheelNotch100M)->Unit(benchmark::kMicrosecond);

// Ctrl+click looks for a link around the pointer, and every click for a
// task box: on a line of ten million characters only near the pointer.
void BM_CtrlClickLongLine10M(benchmark::State& state) {
  auto app = OpenApp(state, "line10m.md");
  if (!app) return;
  editor::View& v = app->Docs().view();
  v.moveTo({0, app->Docs().buf().LineLen(0) / 2}, false);
  v.CenterCursor();
  app->draw();
  term::Event e = mouseEvent(term::MousePress, term::ButtonLeft, 20, 10);
  e.Mod = term::ModCtrl;
  int i = 0;
  for (auto _ : state) {
    e.Y = 5 + 10 * (i++ % 2);
    app->handle(e);
    app->draw();
  }
  // Under the pointer is text, not a link: the clicks place the cursor.
  if (app->Docs().view().Cursor.Col == 0 || app->Docs().Count() != 1 || !app->Message().Text.empty()) {
    state.SkipWithError("the click did not place the cursor in the line's middle");
  }
}
BENCHMARK(BM_CtrlClickLongLine10M)->Unit(benchmark::kMicrosecond);

// Without wrapping, a click far along a line of ten million characters,
// with the view scrolled there sideways: the click finds the cell's
// character from the columns the view keeps for that scrolling.
void BM_ClickNoWrapLongLine10M(benchmark::State& state) {
  auto app = OpenApp(state, "line10m.md");
  if (!app) return;
  app->Docs().Opts().Wrap = false;
  editor::View& v = app->Docs().view();
  const int64_t far = app->Docs().buf().LineLen(0) - 100;
  v.moveTo({0, far}, false);
  v.ensureHorizontal();
  app->draw();
  int i = 0;
  for (auto _ : state) {
    app->handle(mouseEvent(term::MousePress, term::ButtonLeft, 20 + 10 * (i++ % 2), 1));
    app->draw();
  }
  if (v.Cursor.Col < far - 200 || v.LeftCol == 0) state.SkipWithError("the click did not land near the line's end");
}
BENCHMARK(BM_ClickNoWrapLongLine10M)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kiv::ui

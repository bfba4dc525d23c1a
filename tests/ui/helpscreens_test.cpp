// The help page, the keyboard reference and the About box: built from the
// action rows, so they follow the bindings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/dialog.h"
#include "ui/fixture.h"
#include "term/width.h"
#include "ui/helpscreens.h"
#include "ui/version.h"

namespace kiv::ui::testing {
namespace {

// The key column of the row described as what; "<none>" without one.
std::string keyFor(const std::vector<olLine>& lines, std::string_view what) {
  for (const olLine& l : lines) {
    if (l.kind == olKey && l.b == what) return l.a;
  }
  return "<none>";
}

std::vector<std::string> sections(const std::vector<olLine>& lines) {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i].kind != olAccent) continue;
    out.push_back(lines[i].a);
    // Every section heading has its rule under it.
    EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].kind == olRule) << lines[i].a;
  }
  return out;
}

TEST(HelpScreens, StandardBindings) {
  const auto help = HelpLines(Actions());
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back().kind, olDim);
  EXPECT_EQ(help.back().a, "Press F2 for the complete keyboard reference.");
  EXPECT_EQ(keyFor(help, "This screen"), "F1");
  EXPECT_EQ(keyFor(help, "Heading levels 1 to 6"), "Alt+1 … Alt+6");
  EXPECT_EQ(keyFor(help, "Render the document and open it in your web browser"), "Alt+B or /browse");
  // Every command is listed with its arguments.
  EXPECT_EQ(keyFor(help, "Jump to a line number"), "/goto [line]");
  const auto md = std::find_if(help.begin(), help.end(), [](const olLine& l) { return l.a == "Markdown that kiv understands"; });
  ASSERT_NE(md, help.end());
  const auto mdEnd = std::find_if(md + 2, help.end(), [](const olLine& l) { return l.kind == olAccent; });
  EXPECT_EQ(std::count_if(md, mdEnd, [](const olLine& l) { return l.kind == olKey && l.a.empty(); }), 2);
  for (const olLine& l : help) {
    if (l.kind == olText) {
      EXPECT_LE(term::StringWidth(l.a), 84) << l.a;
    }
  }

  const auto keys = KeysLines(Actions());
  const auto s = sections(keys);
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s.front(), "File");
  EXPECT_EQ(s[s.size() - 4], "Application");  // the last of the bound categories
  EXPECT_EQ(s.back(), "Inside a dialog");
  EXPECT_EQ(keyFor(keys, "Save as"), "F12, Alt+S");
}

// On a narrow screen the pages wrap what they would otherwise cut.
TEST(HelpScreens, NarrowPagesWrap) {
  for (const auto& lines : {HelpLines(Actions(), 50), KeysLines(Actions(), 50)}) {
    int widest = 0;
    for (const olLine& l : lines) {
      if (l.kind == olKey) widest = std::max(widest, term::StringWidth(l.a));
    }
    const int keyWidth = std::min(widest + 2, 30);
    for (const olLine& l : lines) {
      const int w = l.kind == olKey ? keyWidth + term::StringWidth(l.b) : term::StringWidth(l.a);
      if (l.kind == olKey || l.kind == olText || l.kind == olDim) {
        EXPECT_LE(w, 50) << l.a << l.b;
      }
    }
  }
  const auto help = HelpLines(Actions(), 50);
  EXPECT_EQ(keyFor(help, "This screen"), "F1");
  auto it = std::find_if(help.begin(), help.end(), [](const olLine& l) { return l.b.starts_with("Render the document"); });
  ASSERT_NE(it, help.end());
  EXPECT_EQ(it->a, "Alt+B or /browse");
  ASSERT_EQ((it + 1)->kind, olKey);
  EXPECT_EQ((it + 1)->a, "");  // the rest of its description
}

TEST(HelpScreens, FollowAChangedBinding) {
  std::vector<ActionRow> rows(Actions().begin(), Actions().end());
  for (ActionRow& r : rows) {
    if (r.Action == ActHelp) r.Keys = {"ctrl+alt+h"};
    if (r.Action == ActKeys) r.Keys = {"shift+f2", "ctrl+k"};
    if (r.Action == ActBrowse) r.Keys = {};
  }
  const auto help = HelpLines(rows);
  EXPECT_EQ(keyFor(help, "This screen"), "Ctrl+Alt+H");
  EXPECT_EQ(help.back().a, "Press Shift+F2 for the complete keyboard reference.");
  EXPECT_EQ(keyFor(help, "Render the document and open it in your web browser"), " or /browse");
  EXPECT_EQ(keyFor(KeysLines(rows), "Keyboard reference"), "Shift+F2, Ctrl+K");
  EXPECT_EQ(AboutLines(rows).back(), "Press Ctrl+Alt+H for help, or Shift+F2 for the key reference.");
}

TEST(HelpScreens, About) {
  const auto lines = AboutLines(Actions());
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines.front(), "kiv " + Version);
  EXPECT_EQ(lines.back(), "Press F1 for help, or F2 for the key reference.");
  EXPECT_EQ(lines[10].rfind("Running on " + PlatformName() + " with ", 0), 0u) << lines[10];
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(PlatformName(), "linux/amd64");
#endif
}

TEST(HelpScreens, OpenAndReplace) {
  auto a = headlessApp(100, 30);
  a->handle(key(term::KeyF1));
  auto* o = dynamic_cast<Overlay*>(a->Top());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->title, "Help");
  EXPECT_TRUE(shows(*a, "kiv — a markdown editor for the terminal")) << frame(*a);
  // From the command bar, another page replaces the one open.
  a->Do(ActKeys);
  ASSERT_EQ(a->Above().size(), 1u);
  EXPECT_EQ(dynamic_cast<Overlay*>(a->Top())->title, "Keys");
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(a->Top(), nullptr);

  // The key of the other page goes to it; a page's own key closes it.
  struct Step {
    term::Key k;
    const char* want;  // the page open after it; "" for none
  };
  const std::vector<Step> steps = {
      {term::KeyF1, "Help"}, {term::KeyF2, "Keys"}, {term::KeyF1, "Help"}, {term::KeyF1, ""},
      {term::KeyF2, "Keys"}, {term::KeyF2, ""},
  };
  for (const Step& s : steps) {
    a->handle(key(s.k));
    auto* page = dynamic_cast<Overlay*>(a->Top());
    EXPECT_EQ(page ? page->title : "", s.want);
    EXPECT_LE(a->Above().size(), 1u);
  }

  a->Do(ActAbout);
  auto* d = dynamic_cast<MessageDialog*>(a->Top());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(shows(*a, "About kiv")) << frame(*a);
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Top(), nullptr);
}

}  // namespace
}  // namespace kiv::ui::testing

// An application on a headless terminal, driven through its event entry
// point and read back from the drawn screen.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ui/app.h"

namespace kiv::ui::testing {

inline term::Event key(term::Key k, term::Mod m = 0) {
  term::Event e;
  e.Kind = term::EventKey;
  e.Key = k;
  e.Mod = m;
  return e;
}

inline term::Event rune(char32_t r, term::Mod m = 0) {
  term::Event e = key(term::KeyRune, m);
  e.Rune = r;
  return e;
}

inline term::Event paste(std::string text) {
  term::Event e;
  e.Kind = term::EventPaste;
  e.Text = std::move(text);
  return e;
}

inline term::Event mouse(term::MouseButton b, int x, int y, term::Mod m = 0) {
  term::Event e;
  e.Kind = term::EventMouse;
  e.Action = term::MousePress;
  e.Button = b;
  e.X = x;
  e.Y = y;
  e.Mod = m;
  return e;
}

inline std::unique_ptr<App> headlessApp(int w, int h, Config cfg = {}) {
  auto t = term::Terminal::Headless(w, h, true, [](std::string_view) { return sys::Ok(); });
  auto a = App::NewOn(std::move(t), std::move(cfg));
  EXPECT_TRUE(a.ok()) << (a.ok() ? "" : a.error().Message());
  // Slow work runs at once, so a test sees a save's file right after the
  // key; tests of the worker itself turn this off.
  (*a)->Background().SetInline(true);
  return std::move(*a);
}

inline void typeString(App& a, std::string_view s) {
  for (char c : s) a.handle(rune(static_cast<char32_t>(c)));
}

// A frame drawn now, as text.
inline std::string frame(App& a) {
  a.draw();
  return a.Screen().BackText();
}

inline std::string row(App& a, int y) {
  a.draw();
  return a.Screen().Row(y);
}

inline bool shows(App& a, std::string_view text) { return frame(a).find(text) != std::string::npos; }

// Where text first appears on the drawn screen; {-1, -1} when it does not.
inline std::pair<int, int> find(App& a, std::string_view text) {
  a.draw();
  for (int y = 0; y < a.Screen().Height(); y++) {
    std::string r = a.Screen().Row(y);
    size_t at = r.find(text);
    if (at == std::string::npos) continue;
    // Columns count cells, not bytes.
    int x = 0;
    for (size_t i = 0; i < at; i++) x += (static_cast<unsigned char>(r[i]) & 0xC0) != 0x80;
    return {x, y};
  }
  return {-1, -1};
}

// Clicks the first place the screen shows text.
inline void click(App& a, std::string_view text) {
  auto [x, y] = find(a, text);
  ASSERT_GE(x, 0) << "not on screen: " << text << "\n" << a.Screen().BackText();
  a.handle(mouse(term::ButtonLeft, x, y));
}

struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-ui-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name, const std::string& text) const {
    std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
};

}  // namespace kiv::ui::testing

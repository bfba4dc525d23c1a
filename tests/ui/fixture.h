// An application on a headless terminal, for driving it key by key.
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

inline std::unique_ptr<App> headlessApp(int w, int h, Config cfg = {}) {
  auto t = term::Terminal::Headless(w, h, true, [](std::string_view) { return sys::Ok(); });
  auto a = App::NewOn(std::move(t), std::move(cfg));
  EXPECT_TRUE(a.ok()) << (a.ok() ? "" : a.error().Message());
  return std::move(*a);
}

inline void typeString(App& a, std::string_view s) {
  for (char c : s) a.handle(rune(static_cast<char32_t>(c)));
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

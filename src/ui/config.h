// What start-up asked of the interactive editor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/options.h"
#include "markdown/options.h"
#include "sys/result.h"

namespace kiv::ui {

// Kept unchanged for the whole run.
struct Config {
  std::vector<std::string> Files;
  // A private file holding what standard input gave: it opens first, as an
  // untitled document, so a save asks for a real name and never writes
  // into a file that goes away at exit.
  std::string StdinFile;
  std::string Theme = "midnight";
  bool ReadOnly = false;
  bool NoMouse = false;
  bool NoMenu = false;
  bool Zen = false;
  const editor::Options* Editor = nullptr;      // nothing: the defaults
  const markdown::Options* Markdown = nullptr;  // nothing: the defaults
  int StartLine = 0;                            // 1-based; 0 = none
  std::string Vault;
  // Opens a web address a link names; nothing: the system's opener. Tests
  // put a stand-in here.
  std::function<sys::Status(const std::string& url)> OpenURL;
};

}  // namespace kiv::ui

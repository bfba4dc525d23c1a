// Scratch folders, stand-in programs and waiting for what they leave behind.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kiv::testing {

// A fresh folder for one test, removed when the test program ends.
inline std::string FreshDir(const std::string& name) {
  namespace fs = std::filesystem;
  static std::vector<fs::path> made;
  static const bool registered = std::atexit([] {
    std::error_code ec;
    for (const fs::path& p : made) fs::remove_all(p, ec);
  }) == 0;
  (void)registered;
  fs::path dir = fs::path(::testing::TempDir()) / ("kiv-" + name + "-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!fs::create_directories(dir, ec)) ADD_FAILURE() << "cannot make " << dir << ": " << ec.message();
  made.push_back(dir);
  return dir.string();
}

inline void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// Replaces the file at path with text.
inline void Put(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits (up to 10 s) for a file a background program writes; the program
// writes to a temporary name and renames, so a file that exists is whole.
inline bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace kiv::testing

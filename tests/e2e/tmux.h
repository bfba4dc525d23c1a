// Drives the built program inside a private tmux server: a fixed window,
// keys in, the visible screen and the files out.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kiv::testing {

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command and returns what it printed.
inline std::string capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Written under a temporary name and renamed, so a running editor never
// reads half a file.
inline void writeFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".writing";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::filesystem::rename(tmp, path);
}

// Why these tests cannot run here; empty when they can.
inline std::string whyNoTmux() {
  static const std::string why =
      capture("tmux -V 2>/dev/null").rfind("tmux", 0) == 0 ? "" : "tmux is not installed";
  return why;
}

// Tests that drive the program in tmux; skipped, with the reason, without it.
class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = whyNoTmux(); !why.empty()) GTEST_SKIP() << why;
  }
};

// Polls cond until it holds; false after ms milliseconds.
template <class Cond>
bool waitUntil(Cond cond, int ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

// A scratch folder removed afterwards.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-e2e-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

class Tmux {
 public:
  // Starts kiv with args (already quoted for the shell) in dir. The shell
  // around it records the terminal settings before and after, kiv's process
  // id, exit code and standard error, then stays so the screen can be read.
  Tmux(const std::string& dir, const std::string& args, int cols = 80, int rows = 24) : dir_(dir) {
    static std::atomic<int> n{0};
    sock_ = "kiv-e2e-" + std::to_string(getpid()) + "-" + std::to_string(n++);
    // Unless the test chose one, the editor keeps its temporary files (and
    // recovery copies of untitled text) in the test's folder, so no run sees
    // another's leftovers.
    const char* tmp = std::getenv("TMPDIR");
    std::string privateTemp = tmp ? "" : " && mkdir -p .tmp && TMPDIR=\"$PWD/.tmp\" && export TMPDIR";
    std::string script = "cd " + shellQuote(dir) + privateTemp +
                         " && stty -g > .stty.before; sh -c 'echo $$ > .kiv.pid; exec " + std::string(KIV_BINARY) + " " + args +
                         "' 2> .kiv.err; echo $? > .kiv.rc; stty -g > .stty.after; exec sleep 600";
    run("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
        shellQuote(script));
    run("set -g escape-time 0");
    run("set -g window-size manual");
  }
  ~Tmux() { run("kill-server"); }

  std::string run(const std::string& cmd) const { return capture("tmux -L " + sock_ + " " + cmd + " 2>/dev/null"); }

  // Keys as tmux names them ("C-s", "Enter", "F12"), each one argument.
  void keys(std::initializer_list<std::string> ks) const {
    std::string cmd = "send-keys";
    for (const auto& k : ks) cmd += " " + shellQuote(k);
    run(cmd);
  }
  // Literal text.
  void type(const std::string& text) const { run("send-keys -l -- " + shellQuote(text)); }

  std::string screen() const { return run("capture-pane -p"); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::stringstream ss(screen());
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
  }

  // Waits until the screen shows text (or, with present false, stops
  // showing it); false after the timeout.
  bool waitFor(const std::string& text, bool present = true, int ms = 15000) const {
    return waitUntil([&] { return (screen().find(text) != std::string::npos) == present; }, ms);
  }

  // Waits until row y of the screen shows text.
  bool waitForRow(size_t y, const std::string& text, int ms = 15000) const {
    return waitUntil(
        [&] {
          auto ls = lines();
          return y < ls.size() && ls[y].find(text) != std::string::npos;
        },
        ms);
  }

  // Waits for kiv to end; its exit code, or -1 on timeout.
  int waitExit(int ms = 15000) const {
    // The settings are written right after the exit code, as one line.
    auto complete = [](const std::string& s) { return !s.empty() && s.back() == '\n'; };
    bool done = waitUntil(
        [&] { return complete(readFile(dir_ + "/.kiv.rc")) && complete(readFile(dir_ + "/.stty.after")); }, ms);
    return done ? std::atoi(readFile(dir_ + "/.kiv.rc").c_str()) : -1;
  }
  bool running() const { return !std::filesystem::exists(dir_ + "/.kiv.rc"); }

  int pid() const { return std::atoi(readFile(dir_ + "/.kiv.pid").c_str()); }
  std::string sttyBefore() const { return readFile(dir_ + "/.stty.before"); }
  std::string sttyAfter() const { return readFile(dir_ + "/.stty.after"); }
  std::string err() const { return readFile(dir_ + "/.kiv.err"); }
  bool alternateScreen() const { return run("display-message -p '#{alternate_on}'").find('1') != std::string::npos; }
  // tmux may still be reading what the program wrote last: waits until it
  // has left the alternate screen; false if it never does.
  bool leftAlternateScreen() const { return waitUntil([&] { return !alternateScreen(); }, 5000); }
  void resize(int cols, int rows) const {
    run("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }

 private:
  std::string dir_, sock_;
};

}  // namespace kiv::testing

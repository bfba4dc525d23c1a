#include "cli/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "sys/file.h"
#include "ui/help.h"
#include "ui/version.h"
#include "web/browse.h"
#include "web/template.h"

namespace kiv::cli {

namespace {

// Writes all of data to a standard stream; a failure (a full disk, a closed
// pipe) is the mode's error.
sys::Status writeStd(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return sys::Error(fmt::format("cannot write to standard {}: {}", fd == 1 ? "output" : "error",
                                    sys::ErrnoText(errno)),
                        errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return sys::Ok();
}

sys::Result<std::string> readAllStdin() {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return sys::Error(sys::ErrnoText(errno), errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

}  // namespace

bool stdinIsTerminal() {
  struct stat st;
  if (::fstat(0, &st) != 0) return true;
  return S_ISCHR(st.st_mode);
}

sys::Result<Source> readSource(const options& o) {
  if (!o.readStdin && !o.files.empty()) {
    if (o.files.size() > 1) return sys::Error("only one file can be rendered at a time");
    const std::string& file = o.files.front();
    // Reading is bounded well above any document kiv would edit.
    auto text = sys::ReadFile(file, int64_t{1} << 31);
    if (!text) return text.error();
    auto abs = sys::Abs(file);
    return Source{std::move(*text), abs ? *abs : file};
  }
  if (!o.readStdin && stdinIsTerminal()) return sys::Error("no input file given");
  auto text = readAllStdin();
  if (!text) return sys::Wrap("cannot read standard input", text.error());
  return Source{std::move(*text), ""};
}

sys::Status runHeadless(const options& o) {
  auto src = readSource(o);
  if (!src) return src.error();
  web::PageRequest req;
  req.Source = src->text;
  req.Path = src->path;
  req.Options = o.markdown;
  if (o.print) return writeStd(1, web::Render(req));
  if (!o.exportFile.empty()) {
    req.Output = o.exportFile;
    auto written = web::Export(req);
    if (!written) return written.error();
    (void)writeStd(2, fmt::format("Wrote {}\n", *written));
    return sys::Ok();
  }
  auto browsed = web::Browse(req);
  if (!browsed.Status) return browsed.Status;
  (void)writeStd(2, fmt::format("Opened {}\n", browsed.Path));
  return sys::Ok();
}

int Main(std::span<const std::string> argv) {
  std::string name = programName(argv);
  auto parsed = parseArgs(argv.empty() ? argv : argv.subspan(1));
  if (!parsed) {
    (void)writeStd(2, fmt::format("kiv: {}\nTry \"kiv --help\" for the full list of options.\n",
                                  parsed.error().Message()));
    return 2;
  }
  const options& o = *parsed;
  sys::Status st;
  switch (chooseMode(o)) {
    case Mode::Help:
      st = writeStd(1, ui::HelpText(name, helpOptions()));
      break;
    case Mode::Version:
      st = writeStd(1, versionLine());
      break;
    case Mode::Headless:
      st = runHeadless(o);
      break;
    case Mode::Stdin:
      st = runWithStdin(o);
      break;
    case Mode::Interactive:
      st = runInteractive(o, o.files);
      break;
  }
  if (!st) {
    (void)writeStd(2, fmt::format("kiv: {}\n", st.error().Message()));
    return 1;
  }
  return 0;
}

}  // namespace kiv::cli

/*
 * Main parses the arguments, lets chooseMode pick one mode, and runs it: help text, the version
 * line, headless rendering, the editor over a copy of standard input, or the interactive editor.
 * Usage errors exit with 2, failed runs with 1, success with 0. Headless rendering reads one
 * source, a single file or standard input, gives a file its vault root, then prints, exports or
 * opens a browser. Every message carrying outside text goes through marked before reaching
 * standard error.
 */
#include "cli/run.h"

#include <fmt/format.h>

#include "sys/file.h"
#include "sys/streams.h"
#include "ui/help.h"
#include "ui/version.h"
#include "vault/vault.h"
#include "web/browse.h"
#include "web/template.h"

namespace kiv::cli {

using sys::WriteStd;

namespace {

// A message with every control character and invalid byte shown as \xNN:
// names in messages come from the command line, file names and links, and
// must never reach the terminal as commands (a clipboard write, a title).
std::string marked(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto mark = [&](unsigned char c) { out += fmt::format("\\x{:02x}", c); };
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Below 0x20 except newline, plus DEL: "\x1b" becomes the four characters \x1b.
      if (c < 0x20 ? c != '\n' : c == 0x7f) mark(c);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed sequence is kept, except the C1 controls (U+0080-U+009F).
    size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    // Leads above 0xf4 would pass U+10FFFF; a sequence cut off by the end of the string fails too.
    bool ok = n > 0 && c < 0xf5 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (ok && n == 3) {
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      // Rejects overlong three-byte forms and the surrogates (0xed followed by 0xa0 or more).
      ok = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0);
    }
    if (ok && n == 4) {
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      // Rejects overlong four-byte forms and anything above U+10FFFF.
      ok = !(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 >= 0x90);
    }
    if (ok && n == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0) ok = false;
    if (!ok) {
      // Only the lead byte is marked; the bytes after it are checked again on their own, so
      // "\xe2(" gives \xe2 then "(".
      mark(c);
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

bool stdinIsTerminal() { return sys::StdinIsTerminal(); }

sys::Result<Source> readSource(const options& o) {
  if (!o.readStdin && !o.files.empty()) {
    if (o.files.size() > 1) return sys::Error("only one file can be rendered at a time");
    const std::string& file = o.files.front();
    // Reading is bounded well above any document kiv would edit.
    auto text = sys::ReadFile(file, int64_t{1} << 31);
    if (!text) return text.error();
    auto abs = sys::Abs(file);
    // The path is absolute when Abs succeeds, else as typed.
    return Source{std::move(*text), abs ? *abs : file};
  }
  // With no file and a terminal on standard input, this errors rather than waiting on the
  // keyboard.
  if (!o.readStdin && stdinIsTerminal()) return sys::Error("no input file given");
  auto text = sys::ReadStdin();
  if (!text) return sys::Wrap("cannot read standard input", text.error());
  // An empty path marks text from standard input; runHeadless then sets no vault root.
  return Source{std::move(*text), ""};
}

namespace {

// The vault the page names the document within: --vault, else the folder
// found from the document.
std::string vaultRoot(const options& o, const std::string& path) {
  if (!o.vault.empty()) {
    // If Abs fails, the root is found from the document instead.
    if (auto abs = sys::Abs(o.vault)) return *abs;
  }
  return vault::FindRoot(path).first;
}

}  // namespace

sys::Status runHeadless(const options& o) {
  auto src = readSource(o);
  if (!src) return src.error();
  web::PageRequest req;
  req.Source = src->text;
  req.Path = src->path;
  if (!req.Path.empty()) req.Root = vaultRoot(o, req.Path);
  req.Options = o.markdown;
  // --print wins over --export and opening a browser.
  if (o.print) return WriteStd(1, web::Render(req));
  if (!o.exportFile.empty()) {
    req.Output = o.exportFile;
    auto written = web::Export(req);
    if (!written) return written.error();
    (void)WriteStd(2, fmt::format("Wrote {}\n", marked(*written)));
    return sys::Ok();
  }
  auto browsed = web::Browse(req);
  // The browse failure keeps its status's error code.
  if (!browsed.Status) return sys::Error(web::BrowseFailure(browsed), browsed.Status.error().Code());
  (void)WriteStd(2, fmt::format("Opened {}\n", marked(browsed.Path)));
  return sys::Ok();
}

int Main(std::span<const std::string> argv) {
  std::string name = programName(argv);
  // An empty argv is passed as it is, since subspan(1) on it would be out of range.
  auto parsed = parseArgs(argv.empty() ? argv : argv.subspan(1));
  if (!parsed) {
    (void)WriteStd(2, fmt::format("kiv: {}\nTry \"kiv --help\" for the full list of options.\n",
                                  marked(parsed.error().Message())));
    return 2;
  }
  const options& o = *parsed;
  sys::Status st;
  switch (chooseMode(o)) {
    case Mode::Help:
      st = WriteStd(1, ui::HelpText(name, helpOptions()));
      break;
    case Mode::Version:
      st = WriteStd(1, versionLine());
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
    (void)WriteStd(2, fmt::format("kiv: {}\n", marked(st.error().Message())));
    return 1;
  }
  return 0;
}

}  // namespace kiv::cli

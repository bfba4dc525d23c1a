#include "web/browse.h"

#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "sys/browser.h"
#include "sys/cleanup.h"
#include "sys/file.h"
#include "web/browse_parts.h"

namespace kiv::web {

namespace {

// besideDocument recognises previews by this suffix together with a leading dot.
constexpr std::string_view kPreviewSuffix = ".kiv-preview.html";

// Paths may come with either separator: documents named on Windows reach us
// with backslashes.
size_t lastSep(std::string_view p) { return p.find_last_of("/\\"); }

std::string_view baseName(std::string_view p) {
  size_t sep = lastSep(p);
  return sep == std::string_view::npos ? p : p.substr(sep + 1);
}

// Wall-clock nanoseconds, used only to name temporary-folder previews.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string tempPreview(int64_t ns) { return sys::Join(sys::TempDir(), fmt::format("kiv-preview-{}.html", ns)); }

bool besideDocument(std::string_view path) {
  std::string_view base = baseName(path);
  // The name must be longer than the suffix, so a bare ".kiv-preview.html" does not count;
  // temporary-folder names never match.
  return base.size() > kPreviewSuffix.size() && base.front() == '.' && base.ends_with(kPreviewSuffix);
}

// Writes data to a fresh file in target's folder and renames it over target:
// whatever stood at target (a link planted there included) is replaced, never
// written through, and no reader ever sees half a page.
sys::Status replaceFile(const std::string& target, std::string_view data, uint32_t perm) {
  // The temporary file sits in target's own folder, where the rename is made.
  auto tmp = sys::CreateTemp(sys::Dir(target), ".kiv-page-*.tmp");
  if (!tmp) return tmp.error();
  std::string tmpPath = tmp->Path();
  // Registered for removal on a signal while it exists; ForgetOnSignal below undoes this whether
  // the steps succeeded or not.
  sys::RemoveOnSignal(tmpPath);
  sys::Status st = tmp->WriteAll(data);
  // Each step runs only when the previous one succeeded; on any failure the temporary file is
  // removed.
  if (st) st = tmp->Chmod(perm);
  if (st) st = tmp->Close();
  if (st) st = sys::Rename(tmpPath, target);
  if (!st) (void)sys::Remove(tmpPath);
  sys::ForgetOnSignal(tmpPath);
  return st;
}

// The temporary-folder preview: a new file of our own (mode 0600), never one
// that someone else put there first.
sys::Result<std::string> writeNewPreview(std::string_view data) {
  int64_t ns = nowNs();
  // Up to 100 names, one nanosecond apart; a taken name moves on, any other error is returned.
  for (int attempt = 0; attempt < 100; ++attempt, ++ns) {
    std::string path = tempPreview(ns);
    auto f = sys::CreateExclusive(path, 0600);
    if (!f) {
      if (f.error().Code() == EEXIST) continue;
      return f.error();
    }
    sys::Status st = f->WriteAll(data);
    if (st) st = f->Close();
    // A failed write or close removes the partial file.
    if (!st) {
      (void)sys::Remove(path);
      return st.error();
    }
    return path;
  }
  // After 100 taken names, this reports EEXIST for the next name that would have been tried.
  return sys::PathError("open", tempPreview(ns), EEXIST);
}

std::string absOr(const std::string& path) {
  auto abs = sys::Abs(path);
  return abs ? *abs : path;
}

// A private note gets an equally private preview.
uint32_t previewPerm(const std::string& docPath) {
  auto st = sys::Stat(docPath);
  // The document's read and write bits, always with owner read and write: 0640 stays 0640, 0755
  // gives 0644; with no regular file at docPath, 0644.
  return st && st->Type == sys::FileType::Regular ? (st->Perm & 0666) | 0600 : 0644;
}

}  // namespace

// The folder counts as writable once a probe file is created; errors closing or removing it are
// ignored.
bool writable(const std::string& dir) {
  auto probe = sys::CreateTemp(dir, ".kiv-probe-*");
  if (!probe) return false;
  std::string path = probe->Path();
  (void)probe->Close();
  (void)sys::Remove(path);
  return true;
}

// "notes/Plan.md" gives "notes/.Plan.kiv-preview.html"; a bare "Plan.md" probes "." and gives a
// relative name; "/x.md" probes "/". An empty or unwritable case falls back to a temporary-folder
// name, which is not created here.
sys::Result<std::string> previewPath(std::string_view docPath) {
  if (!docPath.empty()) {
    size_t sep = lastSep(docPath);
    std::string_view base = baseName(docPath);
    std::string_view name = base;
    if (auto dot = base.rfind('.'); dot != std::string_view::npos) name = base.substr(0, dot);
    std::string file = ".";
    file += name;
    file += kPreviewSuffix;
    std::string dir = sep == std::string_view::npos ? "." : std::string(docPath.substr(0, sep == 0 ? 1 : sep));
    if (writable(dir)) return sep == std::string_view::npos ? file : sys::Join(dir, file);
  }
  return tempPreview(nowNs());
}

std::string escapeURLPath(std::string_view path) {
  // Letters, digits and these pass through; everything else, "%", spaces and non-ASCII bytes
  // included, becomes an uppercase %XX escape: "a b" gives "a%20b".
  static constexpr std::string_view kKeep = "-_.~/:!$&'()*+,;=@";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kKeep.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string fileURL(std::string_view path) {
  auto abs = sys::Abs(path);
  std::string p = abs ? *abs : std::string(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
  return "file://" + escapeURLPath(p);
}

sys::Result<std::string> Export(const PageRequest& req) {
  if (req.Output.empty()) return sys::Error("no output path given");
  // Refuses to replace the document itself with its own page.
  if (!req.Path.empty() && sys::SameFile(req.Output, req.Path)) {
    return sys::Error(fmt::format("will not overwrite the document being exported: {}", req.Output), EEXIST);
  }
  std::string page = Render(req);
  // Missing parent folders are created; a leading-slash-only path or "." needs none.
  if (size_t sep = lastSep(req.Output); sep != std::string::npos && sep > 0) {
    std::string dir = req.Output.substr(0, sep);
    if (dir != ".") {
      if (auto st = sys::MkdirAll(dir, 0755); !st) return st.error();
    }
  }
  // A link at the output is the user's own: write the file it leads to.
  auto target = sys::ResolveLinks(req.Output);
  if (!target) return target.error();
  // A new file gets what creating it would give; an existing one keeps its
  // permission bits.
  uint32_t perm = 0644 & ~sys::Umask();
  if (auto st = sys::Stat(*target); st) {
    if (st->Type == sys::FileType::Directory) return sys::Error(*target + " is a directory", EISDIR);
    if (st->Type != sys::FileType::Regular) {
      // A device or pipe (/dev/stdout) is written in place.
      auto f = sys::OpenForWrite(*target, false, 0);
      if (!f) return f.error();
      if (auto w = f->WriteAll(page); !w) return w.error();
      if (auto c = f->Close(); !c) return c.error();
      return absOr(req.Output);
    }
    perm = st->Perm;
  }
  // The file a link at Output leads to is replaced, not the link; the returned path is Output's
  // absolute form.
  if (auto st = replaceFile(*target, page, perm); !st) return st.error();
  return absOr(req.Output);
}

Browsed Browse(const PageRequest& req) {
  Browsed out;
  // An output path means an export; otherwise a preview is written.
  if (!req.Output.empty()) {
    auto written = Export(req);
    if (!written) {
      out.Status = written.error();
      return out;
    }
    out.Path = *written;
  } else {
    auto where = previewPath(req.Path);
    if (!where) {
      out.Status = where.error();
      return out;
    }
    std::string page = Render(req);
    if (besideDocument(*where)) {
      if (auto st = replaceFile(*where, page, previewPerm(req.Path)); !st) {
        out.Status = st.error();
        return out;
      }
      out.Path = absOr(*where);
    } else {
      auto written = writeNewPreview(page);
      if (!written) {
        out.Status = written.error();
        return out;
      }
      out.Path = *written;
    }
  }
  // The browser is tried only after the page is written; on failure Path stays set so
  // BrowseFailure can name the page.
  out.Status = sys::OpenInBrowser(fileURL(out.Path));
  return out;
}

std::string BrowseFailure(const Browsed& b) {
  // Empty on success; with no path the page was never written, so only the error is given.
  if (b.Status) return "";
  if (b.Path.empty()) return b.Status.error().Message();
  return fmt::format("Could not open a browser: {}; the page is {}", b.Status.error().Message(), b.Path);
}

void CleanupPreview(const std::string& path) {
  // Temporary-folder previews are never removed here.
  if (besideDocument(path)) (void)sys::Remove(path);
}

void RecordPreview(std::string& previewFile, const std::string& path) {
  if (path.empty()) return;
  // A preview is removed only when a different path replaces it; recording the same path again
  // keeps it, and an empty path changes nothing.
  if (!previewFile.empty() && previewFile != path) CleanupPreview(previewFile);
  previewFile = path;
}

}  // namespace kiv::web

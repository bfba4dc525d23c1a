#include "ui/filebrowser.h"

#include <algorithm>
#include <memory>

#include "buffer/buffer.h"
#include "sys/file.h"
#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/files.h"
#include "ui/util.h"

namespace kiv::ui {

namespace {

// The typed-path item's value: no path holds a NUL, so no file item can
// be mistaken for it.
const std::string kTypedPath("\0type", 5);
constexpr std::string_view kFolder = "folder";
constexpr std::string_view kParent = "parent folder";

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isRoot(const std::string& folder) { return sys::Dir(folder) == folder; }

// The folder with one separator after it, as the start of a typed path.
std::string withSeparator(const std::string& folder) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder;
  const bool backslashes = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
  return folder + (backslashes ? '\\' : '/');
}

void sortByLabel(std::vector<std::pair<std::string, ListItem>>& group) {
  std::sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void promptTypedPath(Context& ctx, const std::string& folder) {
  auto d = std::make_unique<InputDialog>();
  d->title = "Open file";
  d->prompt = "Path";
  d->buttons = {{"OK", nullptr}, {"Cancel", nullptr, ButtonRole::Cancel}};
  d->field.set(withSeparator(folder));
  d->onAccept = [](Context& c, const std::string& text) {
    std::string p = expandPath(text);
    if (!p.empty()) openTyped(c, p);
  };
  ctx.Push(std::move(d));
}

}  // namespace

std::string shortenTail(std::string_view text, size_t max) {
  if (text.size() <= max || max < 2) return std::string(text);
  size_t from = text.size() - (max - 1);
  // Step forward past continuation bytes to the start of a character.
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) from++;
  return "…" + std::string(text.substr(from));
}

sys::Result<std::vector<ListItem>> browserItems(const std::string& folder) {
  auto names = sys::ReadDir(folder);
  if (!names) return names.error();
  std::vector<std::pair<std::string, ListItem>> folders, notes, others;
  for (const std::string& name : *names) {
    if (name.empty() || name.front() == '.') continue;
    std::string full = sys::Join(folder, name);
    // Links are followed: a link to a folder is a folder. One that leads
    // nowhere is listed as a file whose size is unknown.
    auto st = sys::Stat(full);
    if (st && st->Type == sys::FileType::Directory) {
      std::string label = name + "/";
      folders.push_back({lowerASCII(label), {label, std::string(kFolder), full, 0}});
      continue;
    }
    ListItem it{name, st ? buffer::humanSize(st->Size) : "", full, 0};
    (isMarkdownPath(name) ? notes : others).push_back({lowerASCII(name), std::move(it)});
  }
  sortByLabel(folders);
  sortByLabel(notes);
  sortByLabel(others);
  std::vector<ListItem> out;
  out.reserve(folders.size() + notes.size() + others.size() + 2);
  out.push_back({"Type a path…", "", kTypedPath, 0});
  if (!isRoot(folder)) out.push_back({"../", std::string(kParent), sys::Dir(folder), 0});
  for (auto* g : {&folders, &notes, &others}) {
    for (auto& [key, it] : *g) out.push_back(std::move(it));
  }
  return out;
}

void showFileBrowser(Context& ctx, const std::string& folder) {
  const std::string dir = absPath(folder);
  auto items = browserItems(dir);
  if (!items) {
    ctx.Notifyf(msgAlert, "Cannot read {}: {}", folder, items.error().Message());
    return;
  }
  auto d = std::make_unique<ListDialog>();
  d->title = "Open — " + shortenTail(dir, 50);
  d->prompt = "Filter (type to narrow, Enter to open)";
  d->list.items = std::move(*items);
  // The file named by the text comes first, then those whose names begin
  // with it; a path is typed through its own item.
  d->list.rank = [](const ListItem& it, std::string_view q) {
    if (it.Value == kTypedPath) return 2;
    std::string name = foldCase(it.Label);
    if (name == q || (name.ends_with('/') && std::string_view(name).substr(0, name.size() - 1) == q)) return 0;
    return name.starts_with(q) ? 1 : 2;
  };
  d->refilter();
  d->focusList = true;
  d->onPick = [dir](Context& c, const ListItem& it) {
    if (it.Value == kTypedPath) {
      promptTypedPath(c, dir);
    } else if (it.Detail == kFolder || it.Detail == kParent) {
      showFileBrowser(c, it.Value);
    } else {
      openTyped(c, it.Value);
    }
  };
  ctx.Push(std::move(d));
}

void promptOpen(Context& ctx) {
  std::string dir = sys::Dir(ctx.Docs().buf().Path());
  if (ctx.Docs().buf().Path().empty() || dir == ".") {
    auto wd = sys::WorkingDir();
    dir = wd ? *wd : ".";
  }
  showFileBrowser(ctx, dir);
}

void openTyped(Context& ctx, const std::string& path) {
  auto st = sys::Stat(path);
  if (st && st->Type == sys::FileType::Directory) {
    showFileBrowser(ctx, path);
    return;
  }
  // A FIFO would block the editor on reading it, a device would never end.
  if (st && st->Type != sys::FileType::Regular) {
    ctx.Notifyf(msgAlert, "Could not open {}: not a regular file", sys::Base(path));
    return;
  }
  openPath(ctx, path);
}

}  // namespace kiv::ui

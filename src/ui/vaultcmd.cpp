/*
 * With an argument, checks that the expanded path is a folder and points the vault index at its
 * absolute form. Without one, shows the vault root, how it was chosen, and what the held index
 * counts.
 */
#include "ui/vaultcmd.h"

#include <string>
#include <vector>

#include "sys/file.h"
#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/util.h"
#include "ui/vaultindex.h"
#include "vault/vault.h"

namespace kiv::ui {

namespace {

std::string plural(size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

void cmdVault(Context& ctx, std::string_view arg) {
  VaultIndex& vi = ctx.Vault();
  if (!arg.empty()) {
    std::string p = expandPath(arg);
    // An argument that expands to nothing, such as only spaces or quotes, is reported as not a
    // folder without asking the disk.
    auto st = p.empty() ? sys::Result<sys::FileStat>(sys::Error("no path")) : sys::Stat(p);
    if (!st || st->Type != sys::FileType::Directory) {
      ctx.Notifyf(msgAlert, "{} is not a folder", arg);
      return;
    }
    vi.SetRoot(ctx, absPath(p));
    return;
  }
  std::string root = vi.Root();
  std::string how = "Set with --vault or /vault.";
  // With no folder set, the root is found from the current document or the working directory, much
  // as VaultIndex::Ensure does, but nothing is built. "." stands in when the working directory
  // cannot be read.
  if (root.empty()) {
    // A document never saved belongs to the folder kiv was started in.
    std::string from = ctx.Docs().buf().Path();
    if (from.empty()) {
      auto wd = sys::WorkingDir();
      from = wd ? *wd : std::string(".");
    }
    auto [found, marker] = vault::FindRoot(from);
    root = found;
    how = marker ? "Found by the .obsidian folder above the current document."
                 : "The folder holding the current document.";
  }
  std::string indexed = "Not indexed yet; open the graph or ask for backlinks.";
  // The counts come from the index held, which may be stale.
  if (const vault::Index* ix = vi.Current()) {
    indexed = "Indexed: " + plural(ix->Notes.size(), "note") + ", " +
              plural(ix->Unresolved.size(), "unresolved link target") + ".";
  }
  auto d = std::make_unique<MessageDialog>();
  d->title = "Vault";
  d->lines = {"Vault: " + root,
              "",
              how,
              "",
              indexed,
              "",
              "A vault is just a folder: everything below it, minus hidden",
              "folders such as .obsidian and .git."};
  d->buttons = {{"OK", nullptr}};
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui

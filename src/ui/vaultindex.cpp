/*
 * Keeps the vault index for the loop. Ensure decides whether the held index will do or a build is
 * needed. start runs Build or Rebuild on a worker thread that writes into a shared outcome and
 * then sets done_. Poll or Wait joins the worker and calls finish, which installs the new index
 * and runs every callback queued meanwhile. Also formats paths and durations for the messages.
 */
#include "ui/vaultindex.h"

#include <exception>

#include <fmt/format.h>

#include "sys/file.h"
#include "ui/context.h"
#include "ui/documents.h"

namespace kiv::ui {

std::string shortenLeft(std::string_view s, size_t max) {
  if (s.size() <= max || max == 0) return std::string(s);
  // Keeps the last max-1 bytes. With a 60-byte s and a max of 48, from is 13 and 47 bytes follow
  // the ellipsis. A max of 0 returns s whole.
  size_t from = s.size() - (max - 1);
  // Step past continuation bytes so the cut falls between characters.
  while (from < s.size() && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) ++from;
  return "…" + std::string(s.substr(from));
}

std::string formatDuration(std::chrono::nanoseconds d) {
  // Rounds to the nearest millisecond. 62,500 ms gives m 1 and s 2500, which prints "1m2.5s";
  // 1,204 ms prints "1.204s".
  int64_t ms = (d.count() + 500000) / 1000000;
  if (ms <= 0) return "0s";
  if (ms < 1000) return fmt::format("{}ms", ms);
  std::string out;
  int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms % 60000;
  if (h > 0) out += fmt::format("{}h", h);
  if (h > 0 || m > 0) out += fmt::format("{}m", m);
  out += fmt::format("{}", s / 1000);
  if (s % 1000 != 0) {
    std::string frac = fmt::format("{:03}", s % 1000);
    while (frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out + "s";
}

VaultIndex::~VaultIndex() {
  // The worker's lambda captures this, so the object must not be gone before the thread ends.
  if (worker_.joinable()) worker_.join();
}

bool VaultIndex::savedSinceBuild(Context& ctx) {
  const std::string& path = ctx.Docs().buf().Path();
  // Only a saved note under the index's root that the index lacks counts. rebuiltFor_ stops the
  // same missing file from forcing a rebuild every time.
  if (!index_ || path.empty() || path == rebuiltFor_ || !vault::IsNote(path)) return false;
  auto under = [&](const std::string& root) {
    return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           (root.back() == '/' || path[root.size()] == '/' || path[root.size()] == '\\');
  };
  // The separator check keeps "/vault2/a.md" from counting as under "/vault".
  if (!under(index_->Root) && !under(index_->realRoot)) return false;
  auto st = sys::Stat(path);
  if (!st || st->Type != sys::FileType::Regular || index_->Find(path)) return false;
  rebuiltFor_ = path;
  return true;
}

void VaultIndex::Ensure(Context& ctx, bool force, Ready then) {
  if (Building()) {
    // The build under way is as fresh as a new one would be.
    if (then) waiting_.push_back(std::move(then));
    return;
  }
  if (!force && index_ && !index_->Stale() && !savedSinceBuild(ctx)) {
    if (then) then(ctx, *index_);
    return;
  }
  std::string root = root_;
  if (root.empty()) {
    std::string from = ctx.Docs().buf().Path();
    if (from.empty()) {
      auto wd = sys::WorkingDir();
      if (!wd) {
        ctx.Notifyf(msgAlert, "Cannot work out where the vault is: {}", wd.error().Message());
        return;
      }
      from = *wd;
    }
    root = vault::FindRoot(from).first;
  }
  if (then) waiting_.push_back(std::move(then));
  auto abs = sys::Abs(root);
  // A rebuild from the held index is used only when that index is for the same absolute root.
  // Otherwise a full Build runs.
  start(ctx, root, index_ && abs && index_->Root == *abs);
}

void VaultIndex::start(Context& ctx, const std::string& root, bool rebuild) {
  ctx.Notifyf(msgInfo, "Indexing {}…", shortenLeft(root, 48));
  out_ = std::make_shared<outcome>();
  out_->root = root;
  // Cleared before the thread starts, so Poll cannot take an earlier build's flag for this one.
  done_.store(false);
  // The capture keeps the old index alive even if index_ is replaced before the worker copies it.
  std::shared_ptr<const vault::Index> old = rebuild ? index_ : nullptr;
  markdown::Options md = ctx.Docs().Markdown();
  auto work = [this, out = out_, old, root, md] {
    try {
      // The copy is made here, off the loop; the loop keeps reading the old.
      out->result = old ? vault::Rebuild(vault::Index(*old), md) : vault::Build(root, md);
    } catch (const std::exception& ex) {
      out->result = sys::Result<vault::Index>(sys::Error(ex.what()));
    }
    // The release store pairs with the acquire in Poll, so the loop sees out->result complete.
    done_.store(true, std::memory_order_release);
  };
  try {
    worker_ = std::thread(work);
  } catch (const std::exception&) {
    // Runs synchronously when no thread can be created, so callers still get finish.
    work();  // no thread to be had: build here and now
    finish(ctx);
  }
}

bool VaultIndex::Poll(Context& ctx) {
  if (!worker_.joinable() || !done_.load(std::memory_order_acquire)) return false;
  worker_.join();
  finish(ctx);
  return true;
}

void VaultIndex::Wait(Context& ctx) {
  if (!worker_.joinable()) return;
  worker_.join();
  finish(ctx);
}

void VaultIndex::finish(Context& ctx) {
  // Queue and outcome are taken first, so a callback that calls Ensure starts a fresh build with
  // an empty queue. The clear gives the moved-from vector a known empty state.
  std::shared_ptr<outcome> out = std::move(out_);
  std::vector<Ready> waiting = std::move(waiting_);
  waiting_.clear();
  // On failure the queued callbacks are dropped, never run.
  if (!out || !out->result) return;
  sys::Result<vault::Index>& res = *out->result;
  if (!res) {
    ctx.Notifyf(msgAlert, "Cannot index {}: {}", shortenLeft(out->root, 40), res.error().Message());
    return;
  }
  // Held here too: a callback may replace the index while it reads this one.
  auto ix = std::make_shared<const vault::Index>(std::move(*res));
  index_ = ix;
  size_t n = ix->Notes.size();
  std::string msg = fmt::format("Indexed {} note{} in {}", n, n == 1 ? "" : "s", formatDuration(ix->Elapsed));
  if (ix->Truncated) msg += fmt::format(" (stopped at the {} file limit)", vault::kMaxNotes);
  ctx.Notify(msgOK, std::move(msg));
  for (Ready& r : waiting) r(ctx, *ix);
}

void VaultIndex::Reindex(Context& ctx) {
  const int before = index_ ? static_cast<int>(index_->Notes.size()) : 0;
  Ensure(ctx, true, [before](Context& c, const vault::Index& ix) {
    int now = static_cast<int>(ix.Notes.size());
    // Says nothing after a first build (no earlier count) or when the count is unchanged.
    if (before <= 0 || before == now) return;
    c.Notifyf(msgOK, "Rescanned {}: {} note{} ({:+d})", shortenLeft(ix.Root, 36), now, now == 1 ? "" : "s",
              now - before);
  });
}

std::string VaultRootOf(const std::string& set, const std::string& path) {
  if (!set.empty()) {
    auto abs = sys::Abs(set);
    return abs ? *abs : set;
  }
  return vault::FindRoot(path).first;
}

void VaultIndex::SetRoot(Context& ctx, std::string root) {
  // Lets a running build finish into the old root before the index is dropped, then forces a build
  // for the new root.
  Wait(ctx);
  root_ = std::move(root);
  index_.reset();
  rebuiltFor_.clear();
  Reindex(ctx);
}

}  // namespace kiv::ui

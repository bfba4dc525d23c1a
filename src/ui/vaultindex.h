// The application's vault index: built on request on a worker thread, so a
// large vault never holds up the keys, and handed to whoever asked once it
// is ready.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sys/result.h"
#include "vault/vault.h"

namespace kiv::ui {

class Context;

// The vault a document at path belongs to: set, when not empty (the folder
// --vault or the vault command named), else the one found from the path.
// Looks at the disk, so it belongs on the worker.
std::string VaultRootOf(const std::string& set, const std::string& path);

class VaultIndex {
 public:
  using Ready = std::function<void(Context&, const vault::Index&)>;

  // root: the folder --vault named, empty to find it from the document.
  explicit VaultIndex(std::string root) : root_(std::move(root)) {}
  ~VaultIndex();
  VaultIndex(const VaultIndex&) = delete;
  VaultIndex& operator=(const VaultIndex&) = delete;

  // Runs then with an index that is up to date: at once when the one held
  // is, else once a build finishes (nothing runs when it fails).
  void Ensure(Context& ctx, bool force, Ready then = nullptr);
  // The rescan action: a forced build that reports how the count changed.
  void Reindex(Context& ctx);
  // The vault command: a new folder; the old index is dropped.
  void SetRoot(Context& ctx, std::string root);

  // The folder set by --vault or the vault command; "" when it is found
  // from the document.
  const std::string& Root() const { return root_; }
  // The index held, or nullptr; may be stale.
  const vault::Index* Current() const { return index_.get(); }
  // The same, shared: a reader that outlives the next build keeps it.
  std::shared_ptr<const vault::Index> Held() const { return index_; }
  bool Building() const { return worker_.joinable(); }
  // From the loop: takes a finished build. True when one was taken.
  bool Poll(Context& ctx);
  // Waits for a running build to end (tests; the way out).
  void Wait(Context& ctx);

 private:
  struct outcome {
    std::optional<sys::Result<vault::Index>> result;
    std::string root;
  };
  void start(Context& ctx, const std::string& root, bool rebuild);
  void finish(Context& ctx);
  // The current document is a note in the vault saved after the build.
  bool savedSinceBuild(Context& ctx);

  std::string root_;
  std::shared_ptr<const vault::Index> index_;
  std::thread worker_;
  std::shared_ptr<outcome> out_;
  std::atomic<bool> done_{false};
  std::vector<Ready> waiting_;
  // The note the last rebuild was for: a file the walk skips (a hidden
  // folder, a size past the limit) is not rebuilt for again and again.
  std::string rebuiltFor_;
};

// "…" and the last bytes of s when it is longer than max bytes; never cuts a
// character in two.
std::string shortenLeft(std::string_view s, size_t max);
// A duration rounded to the millisecond: "850ms", "1.204s", "1m2.5s".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace kiv::ui

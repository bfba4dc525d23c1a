#include "ui/worker.h"

#include <utility>

namespace kiv::ui {

Worker::~Worker() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Worker::Post(Job job) {
  if (inline_) {
    Done d = job();
    std::lock_guard<std::mutex> lock(mu_);
    done_.push_back(std::move(d));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void Worker::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    // Stopping still finishes what was queued: a queued job may be a save.
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    Done d = job();
    job = nullptr;  // its captures (a snapshot of a document) go now
    lock.lock();
    done_.push_back(std::move(d));
    running_ = false;
    idle_.notify_all();
  }
}

int Worker::Collect(Context& ctx) {
  int n = 0;
  for (;;) {
    Done d;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (done_.empty()) return n;
      d = std::move(done_.front());
      done_.pop_front();
    }
    // A callback may post more work; the lock is not held while it runs.
    if (d) d(ctx);
    n++;
  }
}

bool Worker::Busy() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_ || !jobs_.empty() || !done_.empty();
}

void Worker::Wait() {
  std::unique_lock<std::mutex> lock(mu_);
  idle_.wait(lock, [&] { return !running_ && jobs_.empty(); });
}

void Worker::Finish(Context& ctx) {
  // A callback may post again, so wait until nothing is left at all.
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      idle_.wait(lock, [&] { return !running_ && jobs_.empty(); });
      if (done_.empty()) return;
    }
    Collect(ctx);
  }
}

}  // namespace kiv::ui

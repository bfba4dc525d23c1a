// Slow work that must not hold up the keys (writing files, hashing them,
// waiting for a browser) runs on one thread kept for the run, one job at a
// time in the order posted; what a job found comes back to the main loop as
// a callback.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kiv::ui {

class Context;

class Worker {
 public:
  // What the loop does with a job's outcome; runs on the loop.
  using Done = std::function<void(Context&)>;
  // Runs on the worker's thread: it may touch only what it captured.
  using Job = std::function<Done()>;

  Worker() = default;
  // Finishes every queued job; their callbacks are dropped.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues job. Its callback runs on the loop after those of every job
  // posted before it.
  void Post(Job job);
  // Runs the callbacks of finished jobs, oldest first; on the loop only.
  // Returns how many ran.
  int Collect(Context& ctx);
  // True while a job waits or runs, or a callback waits for Collect.
  bool Busy() const;
  // Waits for every job posted so far, then runs their callbacks, and
  // again for what those post.
  void Finish(Context& ctx);
  // Waits for every job posted so far; their callbacks wait for Collect.
  void Wait();

  // Inline: Post runs the job at once on the caller's thread (tests that
  // drive the loop step by step); the callback still waits for Collect.
  void SetInline(bool on) { inline_ = on; }

 private:
  void run();

  mutable std::mutex mu_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  std::deque<Done> done_;
  bool running_ = false;  // a job is out of the queue and not yet done
  bool stop_ = false;
  bool inline_ = false;
  std::thread thread_;  // started by the first Post
};

}  // namespace kiv::ui

// The threads every compression pass runs on: started once for the process and
// kept, so a pass starts none. The calling thread always takes part; a pool of one
// thread runs everything on the caller. A thread that cannot be started leaves the
// pool smaller, down to the caller alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zentrik {

class WorkerPool {
 public:
  // threads: the caller plus threads - 1 workers (at least the caller).
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The caller and the workers that did start.
  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs task(index, thread) for every index in [0, count) on at most max_threads
  // threads (the caller is thread 0) and returns once all have run. Tasks are
  // taken in index order. A task's exception is kept and the first one rethrown
  // here once every task has ended; the tasks after a failure still run.
  void Run(int count, int max_threads, const std::function<void(int index, int thread)>& task);

 private:
  struct Batch;
  void Loop(int thread);
  static void Work(Batch& batch, int thread);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Batch* batch_ = nullptr;
  std::uint64_t generation_ = 0;
  int busy_ = 0;  // workers inside the current batch
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// The number of threads the passes use: ZENTRIK_THREADS when it holds a number of
// at least 1, else the cores the process may use (UsableCores: its CPU affinity and
// its cgroup's CPU quota), at most 16. The CLI's default job count starts from it too.
int PassThreadsFromEnvironment();

// The process's pool, made on first use with PassThreadsFromEnvironment threads,
// or the calling thread's own while a PassPoolScope of it lasts.
WorkerPool& PassPool();

// Gives the calling thread a pool of its own for its passes: several pictures
// compressed at once, each on a thread of its own, must not share one pool (a
// pool runs one batch at a time).
class PassPoolScope {
 public:
  explicit PassPoolScope(WorkerPool& pool);
  ~PassPoolScope();
  PassPoolScope(const PassPoolScope&) = delete;
  PassPoolScope& operator=(const PassPoolScope&) = delete;

 private:
  WorkerPool* previous_;
};
// Replaces the process's pool by one of the given size (for tests and the
// benchmark); call while no pass runs.
void ResetPassPool(int threads);

}  // namespace zentrik

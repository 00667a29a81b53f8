/*
 * Spreads numbered tasks over the calling thread and workers that sleep between batches. Run keeps
 * the Batch on its own stack, publishes it under mutex_ with a new generation_, and draws indices
 * from the same atomic counter as the workers. It then withdraws the batch and waits for busy_ to
 * reach 0, so no worker outlasts it. PassPool prefers the pool a PassPoolScope set for the thread
 * over the process-wide one.
 */
#include "engine/worker_pool.h"

#include "base/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>

namespace zentrik {

struct WorkerPool::Batch {
  const std::function<void(int, int)>* task = nullptr;
  int count = 0;
  int max_threads = 1;
  std::atomic<int> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
};

WorkerPool::WorkerPool(int threads) {
  // The caller counts as thread 0: 4 threads means 3 workers, numbered 1 to 3.
  const int wanted = std::max(threads, 1) - 1;
  try {
    workers_.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
      const int thread = i + 1;
      workers_.emplace_back([this, thread] { Loop(thread); });
    }
  } catch (const std::system_error&) {
    // The pool runs with the workers it has.
  } catch (const std::bad_alloc&) {
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Work(Batch& batch, int thread) {
  while (true) {
    // Hands each index to one thread; the counter ends above count, as each thread draws once too
    // often to learn it is done.
    const int index = batch.next.fetch_add(1);
    if (index >= batch.count) return;
    try {
      (*batch.task)(index, thread);
    } catch (...) {
      std::lock_guard<std::mutex> lock(batch.failure_mutex);
      if (!batch.failure) batch.failure = std::current_exception();
    }
  }
}

void WorkerPool::Run(int count, int max_threads,
                     const std::function<void(int index, int thread)>& task) {
  if (count <= 0) return;
  Batch batch;
  batch.task = &task;
  batch.count = count;
  batch.max_threads = std::min(max_threads, count);
  const bool share = batch.max_threads > 1 && !workers_.empty();
  if (share) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch_ = &batch;
      ++generation_;
    }
    wake_.notify_all();
  }
  Work(batch, 0);
  if (share) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Withdrawn before the wait, so a worker waking late finds no batch; those already inside were
    // counted in busy_ under this mutex.
    batch_ = nullptr;
    done_.wait(lock, [this] { return busy_ == 0; });
  }
  if (batch.failure) std::rethrow_exception(batch.failure);
}

void WorkerPool::Loop(int thread) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stop_ || (batch_ && generation_ != seen); });
    if (stop_) return;
    // Without this, a worker would re-enter the batch it just left while batch_ is still set.
    seen = generation_;
    Batch* batch = batch_;
    if (thread >= batch->max_threads) continue;
    ++busy_;
    lock.unlock();
    Work(*batch, thread);
    lock.lock();
    if (--busy_ == 0) done_.notify_all();
  }
}

int PassThreadsFromEnvironment() {
  if (const char* text = std::getenv("ZENTRIK_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Trailing characters void the value, so "8x" falls back to the cores; "300" gives 256.
    if (end != text && *end == '\0' && value >= 1) return static_cast<int>(std::min(value, 256L));
  }
  return std::clamp(UsableCores(), 1, 16);
}

namespace {
std::unique_ptr<WorkerPool>& PoolSlot() {
  static std::unique_ptr<WorkerPool> pool;
  return pool;
}
thread_local WorkerPool* t_thread_pool = nullptr;
}  // namespace

PassPoolScope::PassPoolScope(WorkerPool& pool) : previous_(t_thread_pool) { t_thread_pool = &pool; }

// Restoring the previous pool lets scopes nest, provided they end in reverse order.
PassPoolScope::~PassPoolScope() { t_thread_pool = previous_; }

WorkerPool& PassPool() {
  if (t_thread_pool) return *t_thread_pool;
  std::unique_ptr<WorkerPool>& pool = PoolSlot();
  if (!pool) pool = std::make_unique<WorkerPool>(PassThreadsFromEnvironment());
  return *pool;
}

void ResetPassPool(int threads) {
  std::unique_ptr<WorkerPool>& pool = PoolSlot();
  // Joins the old workers before new ones start; references from PassPool to the old pool end
  // here.
  pool.reset();
  pool = std::make_unique<WorkerPool>(threads);
}

}  // namespace zentrik

/*
 * Runs the output half of a pass, on the caller's thread or on one long-lived worker. Post and
 * Loop share job_ under the mutex: it stays set while a job is pending or running, and clearing it
 * releases Wait. There is a single slot, so Wait must return before the next Post.
 */
#include "engine/pass_worker.h"

#include <new>

#include "engine/huffman_statistics.h"
#include "engine/output_encoder.h"
#include "engine/pass_faults.h"
#include "engine/preview_decoder.h"

namespace zentrik {

void RunOutputJob(OutputJob& job) noexcept {
  try {
    if (PassFaultIn(&PassFaults::bad_alloc_in_half, 1)) throw std::bad_alloc();
    SweepRemainingRows(*job.sweep, 1);
    CollectStatistics(*job.sweep, *job.statistics);
    FinishOutput(*job.encoder, job.output_arrays, job.statistics);
  } catch (...) {
    job.failure = std::current_exception();
  }
}

PassWorker::PassWorker() : thread_([this] { Loop(); }) {}

PassWorker::~PassWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PassWorker::Post(OutputJob& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
  }
  wake_.notify_all();
}

void PassWorker::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return job_ == nullptr; });
}

void PassWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
    // A job already posted when stop_ is set still runs before the thread ends.
    if (!job_) return;
    OutputJob* job = job_;
    lock.unlock();
    RunOutputJob(*job);
    lock.lock();
    job_ = nullptr;
    done_.notify_all();
  }
}

}  // namespace zentrik

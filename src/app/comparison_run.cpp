/*
 * One mutex orders the start of reading against the stop request: Stop either makes Begin return
 * false or waits until Finish clears reading_.
 */
#include "app/comparison_run.h"

namespace zentrik {

bool ComparisonRun::Begin() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (stop_.load()) return false;
  reading_ = true;
  return true;
}

void ComparisonRun::Finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    reading_ = false;
  }
  finished_.notify_all();
}

void ComparisonRun::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_.store(true);
  finished_.wait(lock, [this] { return !reading_; });
}

}  // namespace zentrik

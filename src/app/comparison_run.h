// One comparison of the views' own bitmaps running off the GUI thread. The
// bitmaps are read in place, not copied (two copies of a 24 MP picture would be
// 144 MB): whatever is about to change or free a view's bitmap calls Stop first,
// which raises the flag the comparison checks between its bands and waits for the
// bands already started. A run stopped before it began never reads a bitmap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zentrik {

class ComparisonRun {
 public:
  // On the comparing thread, before the first read: false when the run was
  // stopped already. After true, the bitmaps stay as they are until Finish.
  bool Begin();
  // On the comparing thread, after the last read.
  void Finish();
  // On the GUI thread: the run reads nothing more once this returns.
  void Stop();
  const std::atomic<bool>& StopFlag() const { return stop_; }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool reading_ = false;
  std::atomic<bool> stop_{false};
};

}  // namespace zentrik

// The output half of a compression pass and the thread that runs it beside the
// preview. The half is one job value: the rest of the sweep with its statistics,
// then the output file coded from the output arrays into the encoder's stream.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace zentrik {

struct HuffmanStatistics;
struct OutputEncoder;
struct PassSweep;

struct OutputJob {
  PassSweep* sweep = nullptr;
  // Receives the statistics of the whole sweep, which the file is coded with.
  HuffmanStatistics* statistics = nullptr;
  // Set up by BeginOutput for the pass's output stream.
  OutputEncoder* encoder = nullptr;
  jvirt_barray_ptr* output_arrays = nullptr;
  // What the half failed with, for the caller to raise; empty when it succeeded.
  std::exception_ptr failure;
};

// Runs the job on the calling thread; it catches its own failure into job.failure.
void RunOutputJob(OutputJob& job) noexcept;

// The second thread of the passes: started once, it waits between passes for the
// next job and runs it.
class PassWorker {
 public:
  PassWorker();
  ~PassWorker();
  PassWorker(const PassWorker&) = delete;
  PassWorker& operator=(const PassWorker&) = delete;

  // Hands the job to the thread; it must stay in place until Wait has returned.
  void Post(OutputJob& job);
  // Returns once the posted job has run.
  void Wait();

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  OutputJob* job_ = nullptr;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once everything it uses is set up
};

}  // namespace zentrik

// A reading of the system that never changes while the process runs (the
// high-resolution counter's frequency), taken on first use and kept. Any
// thread may ask at any time: the value is atomic, and threads that race on
// the first use each take the reading and store the same value.
#pragma once

#include <atomic>

namespace corvane {

class CachedReading {
 public:
  // The kept value; takes it with read() while none is kept. A reading of
  // 0.0 (no such facility) is not kept, so the next call asks again.
  template <class Read>
  double Get(Read read) {
    double value = value_.load(std::memory_order_relaxed);
    if (value == 0.0) {
      value = read();
      if (value != 0.0) value_.store(value, std::memory_order_relaxed);
    }
    return value;
  }

 private:
  std::atomic<double> value_{0.0};
};

}  // namespace corvane

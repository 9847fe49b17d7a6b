// The high-resolution performance counter's frequency, read from the system
// once per process and shared by every member that scales the counter.
#pragma once

namespace corvane {

// Counts per second; 0.0 when the machine has no high-resolution counter.
double CounterFrequency();

}  // namespace corvane

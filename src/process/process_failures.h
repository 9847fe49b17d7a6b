// The failure tables of Kernel, Process and Thread: the messages and codes
// that their reference pages (docs/reference/Kernel.md, Process.md,
// Thread.md) list, one row each. System errors and the NT-only failure are
// the frame's forms (frame/errors.h).
#pragma once

#include "frame/errors.h"

namespace corvane {

namespace kernel_failures {
inline constexpr FailureRow kTimedOut{
    "The time-out interval elapsed, and the object's state is nonsignaled.", kOperationFailed};
inline constexpr FailureRow kAbandoned{
    "The specified object is a mutex object that was not released by the thread that owned the "
    "mutex object before the owning thread terminated. Ownership of the mutex object is granted "
    "to the calling thread, and the mutex is set to nonsignaled.",
    kLimitReached};
inline constexpr FailureRow kNoOtherThread{"There are no other threads ready to execute.",
                                           kOperationFailed};
inline constexpr FailureRow kNoCounter{
    "The installed hardware does not support a high-resolution performance counter.",
    kOperationFailed};
}  // namespace kernel_failures

namespace process_failures {
// Described with this message, numbered with the system's error code.
inline constexpr char kAffinityNotSet[] = "Error set affinity mask.";
}  // namespace process_failures

namespace thread_failures {
// Described with this message, numbered with the system's error code.
inline constexpr char kNoExitCode[] = "Error get exit code.";
}  // namespace thread_failures

}  // namespace corvane

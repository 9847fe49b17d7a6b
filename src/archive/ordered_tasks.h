// Numbered tasks run on a few threads with the outcome of a run in order:
// tasks start in the order of their numbers, and once one has failed no
// task with a higher number starts, so the lowest failing number is the
// one a run on one thread would have stopped at (tasks with higher numbers
// that had already started still finish).
#pragma once

#include <cstddef>
#include <functional>

namespace corvane::zipfiles {

// Runs task(0) to task(count - 1), which must not throw, on the calling
// thread and up to `helpers` more threads (fewer when the system makes
// fewer), each of which joins the multithreaded apartment so that a task
// may report a COM error. Returns the lowest number whose task returned
// false, or count when none did; every thread has ended when it returns.
size_t RunOrdered(size_t count, unsigned helpers, const std::function<bool(size_t)>& task);

}  // namespace corvane::zipfiles

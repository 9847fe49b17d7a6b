#include "archive/ordered_tasks.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <vector>

#include "frame/raii.h"

namespace corvane::zipfiles {

namespace {
struct Run {
  Run(const std::function<bool(size_t)>& work, size_t tasks)
      : task(work), count(tasks), firstFailure(tasks) {}
  const std::function<bool(size_t)>& task;
  const size_t count;
  std::atomic<size_t> next{0};
  std::atomic<size_t> firstFailure;  // count while none failed
};

void Work(Run& run) {
  for (;;) {
    const size_t index = run.next.fetch_add(1);
    // Numbers are taken in increasing order: past a failure, none is left.
    if (index >= run.count || index > run.firstFailure.load()) return;
    if (run.task(index)) continue;
    size_t lowest = run.firstFailure.load();
    while (index < lowest && !run.firstFailure.compare_exchange_weak(lowest, index)) {
    }
  }
}

DWORD WINAPI Helper(void* parameter) {
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Work(*static_cast<Run*>(parameter));
  if (SUCCEEDED(joined)) CoUninitialize();
  return 0;
}
}  // namespace

size_t RunOrdered(size_t count, unsigned helpers, const std::function<bool(size_t)>& task) {
  Run run(task, count);
  std::vector<UniqueHandle> threads;
  threads.reserve(helpers);  // nothing may throw once a thread runs
  for (unsigned i = 0; i < helpers && i + 1 < count; ++i) {
    UniqueHandle thread(CreateThread(nullptr, 0, Helper, &run, 0, nullptr));
    if (!thread.valid()) break;  // the threads already made do the work
    threads.push_back(std::move(thread));
  }
  Work(run);
  for (const UniqueHandle& thread : threads) WaitForSingleObject(thread.get(), INFINITE);
  return run.firstFailure.load();
}

}  // namespace corvane::zipfiles

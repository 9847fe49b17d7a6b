/*
 * Keeps the library's process-wide state as static members of Module, set up by Attach and torn
 * down by Detach from DllMain. The locks and the clean-up list are function-local statics built on
 * first use; Attach touches both locks so they exist before any later call reaches them.
 */
#include "frame/module.h"

#include "frame/trace.h"

#include <vector>

#include "frame/classtable.h"

namespace corvane {

HINSTANCE Module::instance_ = nullptr;
volatile LONG Module::lockCount_ = 0;

namespace {
std::vector<std::function<void()>>& CleanupList() {
  static std::vector<std::function<void()>> list;
  return list;
}
}  // namespace

CriticalSection& Module::ClassTableLock() {
  static CriticalSection cs;
  return cs;
}

CriticalSection& Module::TypeInfoLock() {
  static CriticalSection cs;
  return cs;
}

void Module::AtDetach(std::function<void()> action) { CleanupList().push_back(std::move(action)); }

HINSTANCE Module::ThisImage() {
  if (instance_) return instance_;
  HMODULE self = nullptr;
  // Finds the image that holds this function when Attach never ran, without taking a reference
  // that would need releasing.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&Module::ThisImage), &self);
  return self;
}

std::wstring Module::ThisImagePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(ThisImage(), &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    // A result equal to the buffer size means the path was cut; the buffer doubles from MAX_PATH
    // until it reaches 32768.
    if (n < path.size()) return path.substr(0, n);
    if (path.size() >= 32768) return std::wstring();  // no path is longer
    path.resize(path.size() * 2);
  }
}

void Module::Attach(HINSTANCE instance) {
  instance_ = instance;
  lockCount_ = 0;
  trace::ReadSetting();
  ClassTableLock();
  TypeInfoLock();
}

void Module::Detach(bool processExit) {
  ReleaseClassObjects();
  // When the whole process ends, the automation runtime may already be gone:
  // its objects are then left alone, as the system reclaims everything.
  if (!processExit) {
    for (auto& action : CleanupList()) action();
  }
  // Cleared on both paths, so no action stays registered after detach.
  CleanupList().clear();
}

}  // namespace corvane

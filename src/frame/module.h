// Process-wide state of the library: its module handle, the lock count that
// DllCanUnloadNow reads, the two module locks and the clean-up list that runs
// at process detach.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "frame/raii.h"

namespace corvane {

class Module {
 public:
  static void Attach(HINSTANCE instance);
  // processExit: the process is ending (DllMain's reserved argument was set).
  static void Detach(bool processExit);

  // Module handle of whatever image holds this code: the DLL, or a test
  // program that links the objects directly.
  static HINSTANCE ThisImage();
  // The full path of that image as the system reports it, however long;
  // empty when the system reports none.
  static std::wstring ThisImagePath();

  static void Lock() { InterlockedIncrement(&lockCount_); }
  static void Unlock() { InterlockedDecrement(&lockCount_); }
  static LONG LockCount() { return lockCount_; }

  static CriticalSection& ClassTableLock();
  static CriticalSection& TypeInfoLock();
  // Registers an action for process detach (type-information caches use it).
  static void AtDetach(std::function<void()> action);

 private:
  static HINSTANCE instance_;
  static volatile LONG lockCount_;
};

}  // namespace corvane

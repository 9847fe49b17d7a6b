#include "process/optional_kernel_functions.h"

namespace corvane {

namespace {
OptionalKernelFunctions g_table{};

template <class F>
void Bind(F& entry, const char* name) {
  FARPROC address = g_table.module ? GetProcAddress(g_table.module, name) : nullptr;
  entry = reinterpret_cast<F>(reinterpret_cast<void*>(address));
}
}  // namespace

const OptionalKernelFunctions& Kernel32() { return g_table; }

void SetOptionalKernelFunctionsForTest(const OptionalKernelFunctions& table) { g_table = table; }

void LoadOptionalKernelFunctions() {
  // Runs at process attach, where no library may be loaded: kernel32 is
  // loaded in every process and stays there, so its handle is enough.
  g_table.module = GetModuleHandleW(L"kernel32.dll");
  Bind(g_table.SwitchToThread, "SwitchToThread");
  Bind(g_table.GetProcessTimes, "GetProcessTimes");
  Bind(g_table.GetThreadTimes, "GetThreadTimes");
  Bind(g_table.SetProcessAffinityMask, "SetProcessAffinityMask");
  Bind(g_table.GetProcessPriorityBoost, "GetProcessPriorityBoost");
  Bind(g_table.SetProcessPriorityBoost, "SetProcessPriorityBoost");
  Bind(g_table.GetThreadPriorityBoost, "GetThreadPriorityBoost");
  Bind(g_table.SetThreadPriorityBoost, "SetThreadPriorityBoost");
  Bind(g_table.GetProcessWorkingSetSize, "GetProcessWorkingSetSize");
  Bind(g_table.SetProcessWorkingSetSize, "SetProcessWorkingSetSize");
}

}  // namespace corvane

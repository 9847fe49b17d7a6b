// Keeps a Wine session (wineserver and its services) up while a test run
// starts many short Windows processes. It ends by itself after the number of
// seconds given (default 3600), or earlier when the wineserver is stopped.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::atol(argv[1]) : 3600;
  Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 3600) * 1000u);
  return 0;
}

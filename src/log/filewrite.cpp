/*
 * Sends each log write to WriteFile, or to a replacement a test has set, held in an atomic pointer
 * so it can be swapped without a lock.
 */
#include "log/filewrite.h"

#include <atomic>

namespace corvane::log {

namespace {
std::atomic<FileWriteForTest> g_testWrite{nullptr};
}  // namespace

void SetFileWriteForTest(FileWriteForTest write) { g_testWrite.store(write); }

BOOL WriteToFile(HANDLE file, const void* data, DWORD size, DWORD* written) {
  if (const FileWriteForTest write = g_testWrite.load(std::memory_order_relaxed)) {
    return write(file, data, size, written);
  }
  // With no replacement set, this is a plain synchronous write with no OVERLAPPED structure.
  return WriteFile(file, data, size, written, nullptr);
}

}  // namespace corvane::log

// Many threads of the multithreaded apartment creating, using and releasing
// objects of every class at once: nothing crashes, every object goes away,
// the library can unload afterwards and memory stays flat.
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Corvane.h"
#include "support/com_support.h"

namespace corvane::test {
namespace {

struct ClassUse {
  const CLSID* clsid;
  const wchar_t* getter;  // a property without side effects, or null
};

const ClassUse kClasses[] = {
    {&CLSID_ByteArray, L"Length"}, {&CLSID_ZLib, nullptr},   {&CLSID_LogFile, L"IsOpen"},
    {&CLSID_Kernel, L"TickCount"}, {&CLSID_Process, L"ID"},  {&CLSID_Thread, L"ID"},
    {&CLSID_INIFile, nullptr},     {&CLSID_Advapi, nullptr},
};

// The process's committed memory (Wine leaves the private-bytes counter at 0).
SIZE_T CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters.PagefileUsage;
}

// One thread's work: `rounds` times, every class: create, query, call, release.
bool Work(const std::vector<ComPtr<IClassFactory>>& factories, int rounds) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool ok = true;
  for (int r = 0; r < rounds && ok; ++r) {
    for (size_t c = 0; c < factories.size(); ++c) {
      if (!factories[c]) continue;
      IDispatch* object = nullptr;
      if (factories[c]->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)) !=
          S_OK) {
        ok = false;
        break;
      }
      ISupportErrorInfo* support = nullptr;
      ok =
          object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)) == S_OK;
      if (support) support->Release();
      if (const wchar_t* getter = kClasses[c].getter) {
        DISPID id;
        LPOLESTR name = const_cast<LPOLESTR>(getter);
        UniqueVariant result;
        DISPPARAMS none{};
        ok = ok && object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id) == S_OK &&
             object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.get(), nullptr,
                            nullptr) == S_OK;
      }
      object->Release();
    }
  }
  CoUninitialize();
  return ok;
}

TEST(Threads, EightThreadsCreateUseAndReleaseEveryClass) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  DllExports dll = LoadCorvane();
  ASSERT_NE(dll.canUnloadNow, nullptr);
  std::vector<ComPtr<IClassFactory>> factories;
  for (const ClassUse& c : kClasses) {
    ComPtr<IClassFactory> f;
    ASSERT_EQ(dll.getClassObject(*c.clsid, IID_IClassFactory, f.put_void()), S_OK);
    factories.push_back(f);
  }
  const int built = static_cast<int>(factories.size());

  const int kThreads = 8;
  const int kRounds = 100000;
  ASSERT_TRUE(Work(factories, 2000));  // warm-up: caches, type information, heaps
  const SIZE_T before = CommittedBytes();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      if (!Work(factories, kRounds)) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  const SIZE_T after = CommittedBytes();
  EXPECT_EQ(failures.load(), 0);
  std::printf("%d classes, %d threads x %d rounds; committed bytes %zu -> %zu\n", built, kThreads,
              kRounds, static_cast<size_t>(before), static_cast<size_t>(after));
  ASSERT_GT(before, 0u);
  // Flat: no growth per object (8 x 100,000 x classes objects were made).
  EXPECT_LT(after, before + (16u << 20));

  factories.clear();
  EXPECT_EQ(dll.canUnloadNow(), S_OK);
  CoUninitialize();
}

}  // namespace
}  // namespace corvane::test

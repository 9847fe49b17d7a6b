// One LogFile object shared by several threads: every line lands once and
// whole, and the line counter counts each line once.
#include <set>
#include <thread>
#include <vector>

#include "frame/classes.h"
#include "logtest.h"

namespace corvane::test {
namespace {

using LogThreads = LogTest;

TEST_F(LogThreads, FourThreadsShareOneObject) {
  constexpr int kThreads = 4;
  constexpr int kLines = 10000;
  ASSERT_EQ(Put(log_.get(), L"FileBegin", {L""}).hr, S_OK);
  ASSERT_EQ(Put(log_.get(), L"LineBegin", {8}).hr, S_OK);
  ASSERT_EQ(Put(log_.get(), L"Encode", {0}).hr, S_OK);
  UseTemplate(L"shared.log");
  ILogFile* shared = vt_.get();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([shared, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      // Lines of different lengths, so that torn or mixed lines show.
      const std::wstring padding(static_cast<size_t>(20 + 30 * t), static_cast<wchar_t>(L'a' + t));
      for (int i = 0; i < kLines; ++i) {
        const std::wstring text =
            L"t" + std::to_wstring(t) + L" " + std::to_wstring(i) + L" " + padding;
        const UniqueBstr line(SysAllocString(text.c_str()));
        shared->LogLine(line.get());
      }
      CoUninitialize();
    });
  }
  for (std::thread& th : threads) th.join();

  const std::string all = Contents();
  std::set<std::string> seen;
  std::set<unsigned long> counters;
  size_t start = 0;
  int count = 0;
  while (start < all.size()) {
    const size_t end = all.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = all.substr(start, end - start);
    start = end + 2;
    ++count;
    // "<counter> t<k> <i> <padding>"
    const size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos) << line;
    ASSERT_EQ(line[a + 1], 't') << line;
    const int t = line[a + 2] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ASSERT_EQ(line.substr(c + 1),
              std::string(static_cast<size_t>(20 + 30 * t), static_cast<char>('a' + t)))
        << line;
    EXPECT_TRUE(seen.insert(line.substr(a + 1, c - a - 1)).second) << line;
    EXPECT_TRUE(counters.insert(std::stoul(line.substr(0, a))).second) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  ASSERT_EQ(counters.size(), static_cast<size_t>(kThreads * kLines));
  EXPECT_EQ(*counters.begin(), 1u);
  EXPECT_EQ(*counters.rbegin(), static_cast<unsigned long>(kThreads * kLines));
}

// Objects that create the same new file at the same moment (each as another
// process would: a handle of its own) write its header once and first: only
// the one that made the file writes it, the others append their lines after
// it. (Wine's appends through several handles are not atomic, so the lines
// themselves are not counted here.)
TEST_F(LogThreads, ObjectsCreatingOneFileAtOnceWriteOneHeader) {
  constexpr int kObjects = 6;
  constexpr int kFiles = 30;
  std::vector<ComPtr<ILogFile>> objects(kObjects);
  for (ComPtr<ILogFile>& object : objects) {
    ASSERT_EQ(CreateLogFileInstance(nullptr, IID_ILogFile, object.put_void()), S_OK);
  }
  for (int f = 0; f < kFiles; ++f) {
    const std::wstring name = WFolder() + L"race" + std::to_wstring(f) + L".log";
    UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<std::thread> threads;
    for (int t = 0; t < kObjects; ++t) {
      ILogFile* object = objects[t].get();
      UniqueBstr file(SysAllocString(name.c_str()));
      ASSERT_EQ(object->put_TemplateFileName(file.get()), S_OK);
      threads.emplace_back([object, t, event = go.get()] {
        UniqueBstr line(SysAllocString((L"entry" + std::to_wstring(t)).c_str()));
        WaitForSingleObject(event, INFINITE);
        object->LogLine(line.get());
        object->Close();
      });
    }
    SetEvent(go.get());
    for (std::thread& th : threads) th.join();
    const std::string all = ReadFile(std::string(name.begin(), name.end()));
    size_t headers = 0;
    for (size_t at = 0; (at = all.find("#Software:", at)) != std::string::npos; ++at) ++headers;
    EXPECT_EQ(headers, 1u) << all;
    EXPECT_EQ(all.rfind("#Software:", 0), 0u) << all;
    EXPECT_NE(all.find(" entry"), std::string::npos) << all;
  }
}

}  // namespace
}  // namespace corvane::test

/*
 * Times a product against a baseline and reports the comparison. main sorts the registered groups
 * by order and runs those whose name holds the filter; each group measures with Compare or Seconds
 * and hands its rows to AddRow, which prints a progress line and keeps the row in g_rows.
 * Afterwards PrintTable prints the run's conditions, and PrintRows prints each row and counts
 * failures for the exit code. Processor time includes that of waited-for processes through
 * g_childProcessor.
 */
#include "bench.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/raii.h"

namespace bench {

namespace {
// Rows in the order AddRow received them, printed by PrintRows at the end.
std::vector<Row> g_rows;
volatile const void* g_sink;

double Now() {
  // Queried once, on the first call: the counter's frequency does not change while the system
  // runs.
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  // Ticks over ticks per second; only the difference between two readings has meaning.
  return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Processor time a process has used, kernel and user, in seconds.
double ProcessorSecondsOf(HANDLE process) {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  auto value = [](const FILETIME& t) {
    // FILETIME splits a count of 100-nanosecond units into two 32-bit halves; dividing by 1e7
    // gives seconds, e.g. 25,000,000 units make 2.5 s.
    return static_cast<double>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
  };
  return (value(kernel) + value(user)) / 1e7;
}

// Only grows; Timed's before-and-after difference charges a child's time to the side that was
// running when it was added.
double g_childProcessor = 0;  // of the processes that sides waited for

// This process's processor time and that of the processes it waited for.
double ProcessorSeconds() { return ProcessorSecondsOf(GetCurrentProcess()) + g_childProcessor; }

// One side's run: wall and processor seconds.
struct Timing {
  double wall = 0;
  double processor = 0;
};
Timing Timed(const std::function<void()>& fn) {
  // Processor time is read outside the wall interval, so its own cost is not counted as wall time.
  const double processor = ProcessorSeconds();
  const double start = Now();
  fn();
  return {Now() - start, ProcessorSeconds() - processor};
}

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Needs at least one value; with an even count the median is the upper middle one, e.g. index 2
  // of 4.
  return {v.front(), v[v.size() / 2], v.back()};
}

struct Group {
  const char* name;
  void (*run)();
  int order;
};
std::vector<Group>& Groups() {
  // A function-local static is built on first use, so Register works from other files' static
  // initialisation whatever their order.
  static std::vector<Group> groups;
  return groups;
}

}  // namespace

void Row::Check(bool ok, const std::string& what) {
  if (!ok) wrong.push_back(what);
}

void Consume(const void* p) { g_sink = p; }

void AddChildProcessorSeconds(HANDLE process) { g_childProcessor += ProcessorSecondsOf(process); }

Spread Seconds(const std::function<void()>& fn, int runs) {
  fn();  // warm-up
  std::vector<double> times;
  for (int i = 0; i < std::max(runs, kRuns); ++i) {
    const double start = Now();
    fn();
    times.push_back(Now() - start);
  }
  return SpreadOf(times);
}

void Compare(Row& row, const std::function<void()>& product, const std::function<void()>& baseline,
             int runs) {
  // One untimed run of each side first, kept out of every pair.
  product();
  baseline();
  std::vector<double> ratios, bases, prods;
  double baseProcessor = 0, prodProcessor = 0;
  const int least = std::max(runs, kRuns);
  // At least `least` pairs; after that, more while either side's summed processor time is under
  // kLeastProcessorSeconds, up to kMostRuns pairs. A side using 0.05 s a run reaches 1.0 s after
  // about 20 pairs; a side whose work records no processor time keeps the loop going to kMostRuns.
  for (int i = 0; i < least || (std::min(baseProcessor, prodProcessor) < kLeastProcessorSeconds &&
                                i < kMostRuns);
       ++i) {
    Timing base, prod;
    // Alternating which side goes first keeps any effect of running second from always falling on
    // the same side.
    if (i % 2 == 0) {
      base = Timed(baseline);
      prod = Timed(product);
    } else {
      prod = Timed(product);
      base = Timed(baseline);
    }
    // E.g. baseline 30 ms and product 10 ms give 3.0; a product time of zero records 0.
    ratios.push_back(prod.wall > 0 ? base.wall / prod.wall : 0);
    bases.push_back(base.wall);
    prods.push_back(prod.wall);
    baseProcessor += base.processor;
    prodProcessor += prod.processor;
  }
  row.ratio = SpreadOf(ratios);
  // A ratio of sums over all pairs, not a median of per-pair ratios.
  row.processorRatio = prodProcessor > 0 ? baseProcessor / prodProcessor : 0;
  row.runs = static_cast<int>(ratios.size());
  row.baselineSeconds = SpreadOf(bases).median;
  row.productSeconds = SpreadOf(prods).median;
}

void AddRow(Row row) {
  // A positive median means Compare filled the row; other rows show only their note.
  if (row.ratio.median > 0) {
    std::printf(
        "  measured: %s: ratio %.2f (%.2f to %.2f), processor time %.2f, %d pairs; medians: "
        "Corvane %.3f ms, baseline %.3f ms\n",
        row.measure.c_str(), row.ratio.median, row.ratio.min, row.ratio.max, row.processorRatio,
        row.runs, 1e3 * row.productSeconds, 1e3 * row.baselineSeconds);
  } else {
    std::printf("  measured: %s: %s\n", row.measure.c_str(), row.note.c_str());
  }
  for (const std::string& w : row.wrong) std::printf("    WRONG RESULT: %s\n", w.c_str());
  std::fflush(stdout);
  g_rows.push_back(std::move(row));
}

bool Register(const char* name, void (*run)(), int order) {
  Groups().push_back({name, run, order});
  return true;
}

}  // namespace bench

namespace {

// The machine's load as the Linux kernel under Wine reports it, through the
// drive that maps the root; elsewhere not available.
std::string LoadAverage() {
  FILE* f = std::fopen("Z:\\proc\\loadavg", "r");
  if (!f) return "not available";
  double one = 0, five = 0, fifteen = 0;
  const bool ok = std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) == 3;
  std::fclose(f);
  if (!ok) return "not available";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// Processor time of all processors so far: busy and total.
struct ProcessorTimes {
  ProcessorTimes() {
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return;
    auto value = [](const FILETIME& t) {
      return static_cast<double>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
    };
    total = value(kernel) + value(user);  // kernel time includes idle time
    busy = total - value(idle);
  }
  double busy = 0;
  double total = 0;
};

void PrintTable(const std::string& loadBefore, const ProcessorTimes& before) {
  // Taken now, it pairs with the reading main took before the first group.
  const ProcessorTimes after;
  SYSTEM_INFO info;
  GetNativeSystemInfo(&info);
  std::printf("\nCorvane %s, %d-bit bench program, %lu logical processors\n",
              sizeof(void*) == 8 ? "x64" : "x86", static_cast<int>(8 * sizeof(void*)),
              static_cast<unsigned long>(info.dwNumberOfProcessors));
  std::printf("Load average (1, 5, 15 min): %s at the start, %s at the end\n", loadBefore.c_str(),
              LoadAverage().c_str());
  const double total = after.total - before.total;
  if (total > 0) {
    std::printf(
        "Processor time in use during the run, all processors: %.0f%% (this program keeps "
        "one busy)\n",
        100.0 * (after.busy - before.busy) / total);
  }
  std::printf(
      "Ratio: baseline time / Corvane time. Wall: median of at least %d pairs (each pair in "
      "the other order than the one before), with the lowest and highest. Processor: the "
      "sides' processor times over all pairs (at least %.0f s each where the row allows), "
      "this process's and its children's\n",
      bench::kRuns, bench::kLeastProcessorSeconds);
  std::printf(
      "\n| Measure | Baseline in the same run | Wall | Min | Max | Processor | Pairs | Target | "
      "|\n"
      "|---|---|---|---|---|---|---|---|---|\n");
}

int PrintRows() {
  int failed = 0;
  for (const bench::Row& r : bench::g_rows) {
    // A target of zero or below marks the row as tracked: only a wrong result fails it.
    const bool tracked = r.target <= 0;
    const bool wrong = !r.wrong.empty();
    const bool wallMet = r.ratio.median >= r.target;
    // The processor-time ratio decides where it applies: it does not move
    // with the machine's load, which the wall ratio does.
    const bool met = r.processorTime ? r.processorRatio >= r.target : wallMet;
    const bool ok = !wrong && (tracked || met);
    if (!ok) ++failed;
    // Tracked rows get no status; a row met by the processor ratio while its wall median is below
    // target reads "met (wall below)", e.g. target 0.9, processor 0.95, wall 0.85.
    std::string status = tracked ? "" : !met ? "MISSED" : wallMet ? "met" : "met (wall below)";
    if (wrong) {
      // A wrong result replaces any speed status, listing each failed check.
      status = "WRONG RESULT:";
      for (const std::string& w : r.wrong) status += " " + w + ";";
    }
    if (!r.note.empty()) status += (status.empty() ? "" : " ") + r.note;
    char median[32] = "-", low[32] = "-", high[32] = "-", processor[32] = "-", pairs[16] = "-",
         target[32] = "(tracking)";
    // Rows never compared keep dashes in every ratio column.
    if (r.ratio.median > 0) {
      std::snprintf(median, sizeof median, "%.2f", r.ratio.median);
      std::snprintf(low, sizeof low, "%.2f", r.ratio.min);
      std::snprintf(high, sizeof high, "%.2f", r.ratio.max);
      std::snprintf(pairs, sizeof pairs, "%d", r.runs);
      if (r.processorTime) std::snprintf(processor, sizeof processor, "%.2f", r.processorRatio);
    }
    if (!tracked) std::snprintf(target, sizeof target, ">= %.2f", r.target);
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.measure.c_str(),
                r.baseline.c_str(), median, low, high, processor, pairs, target, status.c_str());
  }
  return failed;
}

}  // namespace

// ./corvbench [FILTER]: every group of rows, or those whose name contains
// FILTER. Exits 1 when a row missed its target or gave a wrong result.
// ./corvbench --emit MB: writes MB megabytes of text to standard output
// (the program that the Kernel.Run rows read).
int main(int argc, char** argv) {
  // Handled before COM starts, and only with a count after the flag.
  if (argc > 2 && std::strcmp(argv[1], "--emit") == 0) return bench::Emit(std::atoi(argv[2]));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const char* filter = argc > 1 ? argv[1] : "";
  const std::string loadBefore = LoadAverage();
  const ProcessorTimes before;
  // Sorts a copy; stable_sort keeps registration order among groups of equal order.
  std::vector<bench::Group> groups = bench::Groups();
  std::stable_sort(groups.begin(), groups.end(),
                   [](const bench::Group& a, const bench::Group& b) { return a.order < b.order; });
  for (const bench::Group& g : groups) {
    // With the empty default filter, strstr matches every name.
    if (std::strstr(g.name, filter)) g.run();
  }
  PrintTable(loadBefore, before);
  const int failed = PrintRows();
  std::fflush(stdout);
  CoUninitialize();
  return failed ? 1 : 0;
}

#include "bench.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {
std::vector<Row> g_rows;
volatile const void* g_sink;

double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

void Consume(const void* p) { g_sink = p; }

double MedianSeconds(const std::function<void()>& fn, int runs) {
  fn();  // warm-up
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double start = Now();
    fn();
    times.push_back(Now() - start);
  }
  return Median(times);
}

void Compare(Row& row, const std::function<void()>& product, const std::function<void()>& baseline,
             int runs) {
  product();
  baseline();
  std::vector<double> ratios;
  for (int i = 0; i < runs; ++i) {
    double start = Now();
    baseline();
    const double base = Now() - start;
    start = Now();
    product();
    const double prod = Now() - start;
    ratios.push_back(prod > 0 ? base / prod : 0);
  }
  row.ratio = Median(ratios);
}

void AddRow(Row row) {
  std::printf("  measured: %s\n", row.measure.c_str());
  std::fflush(stdout);
  g_rows.push_back(std::move(row));
}
const std::vector<Row>& Rows() { return g_rows; }

}  // namespace bench

// Defined in rows.cpp: runs every row, or those whose name contains filter.
void RunRows(const char* filter);

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RunRows(argc > 1 ? argv[1] : "");
  std::printf(
      "\n| Measure | Baseline in the same run | Ratio | Target | |\n|---|---|---|---|---|\n");
  int missed = 0;
  for (const bench::Row& r : bench::Rows()) {
    const bool tracked = r.target <= 0;
    const bool ok = tracked || r.ratio >= r.target;
    if (!ok) ++missed;
    char ratio[32], target[32];
    std::snprintf(ratio, sizeof ratio, tracked ? "-" : "%.2f", r.ratio);
    std::snprintf(target, sizeof target, tracked ? "(tracking)" : ">= %.2f", r.target);
    std::printf("| %s | %s | %s | %s | %s%s%s |\n", r.measure.c_str(), r.baseline.c_str(), ratio,
                target, tracked ? "" : (ok ? "met" : "MISSED"), r.note.empty() ? "" : " ",
                r.note.c_str());
  }
  std::fflush(stdout);
  CoUninitialize();
  return missed ? 1 : 0;
}

// A small harness for side-by-side measurements: each row times the
// product and a baseline doing the same work on the same data in the same
// process, and reports their ratio (baseline time / product time, so 1.0
// means as fast as the baseline and 3.0 three times faster).
//
// Rows come in groups, each a function that measures and adds its rows; a
// file of rows registers its groups with Register. Every row also checks
// both sides' outputs (Row::Check): a row whose check failed is reported as
// a wrong result and fails the run, whatever its speed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Timed runs of each side in every row, after one warm-up run of each; more
// while either side has used less than kLeastProcessorSeconds of processor
// time (the system counts it in steps of 10 ms here), up to kMostRuns.
constexpr int kRuns = 9;
constexpr double kLeastProcessorSeconds = 1.0;
constexpr int kMostRuns = 99;

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

struct Row {
  Row(std::string m, std::string b, double t)
      : measure(std::move(m)), baseline(std::move(b)), target(t) {}
  std::string measure;
  std::string baseline;
  double target = 0;          // minimum median ratio; 0: reported for tracking only
  Spread ratio;               // wall time, over the runs, one ratio per product-baseline pair
  double processorRatio = 0;  // processor time, all runs together (see Compare)
  bool processorTime = true;  // false: a side's work is where processor time is not counted
  int runs = 0;               // pairs timed
  double productSeconds = 0;  // medians of the runs, for the progress lines
  double baselineSeconds = 0;
  std::string note;                // extra figures (absolute rates, memory)
  std::vector<std::string> wrong;  // output checks that failed

  // Records an output check: what is said when ok is false.
  void Check(bool ok, const std::string& what);
};

// Times baseline and product in pairs after one warm-up of each, at least
// `runs` pairs (kRuns unless given), each pair in the other order than the
// one before; fills row.ratio with the wall-time ratios and
// row.processorRatio with the ratio of the sides' processor times (this
// process's, kernel and user, and that of the Windows processes it waited
// for, as told by AddChildProcessorSeconds).
void Compare(Row& row, const std::function<void()>& product, const std::function<void()>& baseline,
             int runs = kRuns);

// Seconds that fn takes, over runs runs (at least kRuns) after a warm-up.
Spread Seconds(const std::function<void()>& fn, int runs = kRuns);

void AddRow(Row row);

// Processor time that a Windows process, started and waited for by a side,
// has used: counted in that side's processor time.
void AddChildProcessorSeconds(HANDLE process);

// A group of rows: run when its name contains the command line's filter.
// Groups run in ascending order, then in the order they were registered.
// Returns true, so that a file can register at static initialisation:
//   const bool registered = bench::Register("find", SearchRows);
bool Register(const char* name, void (*run)(), int order = 100);

// Writes megabytes of text to standard output, 64 KB a write; the exit code.
int Emit(int megabytes);

// Keeps the optimiser from dropping a computed value.
void Consume(const void* p);

}  // namespace bench

// A small harness for side-by-side measurements: each row times the
// product and a baseline doing the same work on the same data in the same
// process, and reports their ratio (baseline time / product time, so 1.0
// means as fast as the baseline and 3.0 three times faster).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Row {
  Row(std::string m, std::string b, double t)
      : measure(std::move(m)), baseline(std::move(b)), target(t) {}
  std::string measure;
  std::string baseline;
  double target = 0;  // minimum ratio; 0: reported for tracking only
  double ratio = 0;   // median of the runs
  std::string note;   // extra figures (absolute rates, memory)
};

// Seconds taken by fn, median of `runs` runs after one warm-up run.
double MedianSeconds(const std::function<void()>& fn, int runs = 5);

// Times product and baseline alternately and fills row.ratio.
void Compare(Row& row, const std::function<void()>& product, const std::function<void()>& baseline,
             int runs = 5);

void AddRow(Row row);
const std::vector<Row>& Rows();

// Keeps the optimiser from dropping a computed value.
void Consume(const void* p);

}  // namespace bench

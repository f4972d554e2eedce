// Rounds timed by hand (UseManualTime): each round's time goes to the benchmark library, and the
// median round is reported beside the library's mean as the counter "median_ms".
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/median.h"

namespace benchsupport {

// The median round beside the mean that the library reports.
inline void reportMedian(benchmark::State& state, const std::vector<double>& seconds) {
  if (seconds.empty()) return;
  state.counters["median_ms"] = median(seconds) * 1000.0;
}

// Each round's time, handed to the library and kept for the median.
struct Rounds {
  benchmark::State& state;
  std::vector<double> seconds;
  ~Rounds() { reportMedian(state, seconds); }
  void add(double s) {
    state.SetIterationTime(s);
    seconds.push_back(s);
  }
};

}  // namespace benchsupport

// Rounds timed by hand (UseManualTime): each round's time goes to the benchmark library, and the
// median round is reported beside the library's mean as the counter "median_ms".
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace benchsupport {

// The median round beside the mean that the library reports: one late wake-up of a loaded machine
// moves the mean of 20 rounds by milliseconds, the median hardly.
inline void reportMedian(benchmark::State& state, std::vector<double> seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  state.counters["median_ms"] = seconds[seconds.size() / 2] * 1000.0;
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

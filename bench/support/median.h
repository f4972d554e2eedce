// The median of timed rounds: the middle one once sorted (the upper of the two middle ones for an
// even count). One late wake-up of a loaded machine moves a mean by milliseconds, the median hardly.
#pragma once

#include <algorithm>
#include <vector>

namespace benchsupport {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace benchsupport

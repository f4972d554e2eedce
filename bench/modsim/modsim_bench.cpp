// Finger model costs side by side: a search of 1000 stored templates is meant to stay a small
// fraction of one feature extraction (and far below the 250 ms of a capture).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "tools/modsim/fingermodel.h"

namespace {

modsim::Features featuresOf(const std::string& finger, uint32_t press) {
  modsim::Features f;
  modsim::extractFeatures(modsim::renderPress(finger, press).data(), &f);
  return f;
}

// 1000 pages of 40 other fingers, two presses each, and the probe's finger on page 500.
struct Library {
  std::map<int, std::vector<uint8_t>> pages;
  modsim::Features probe;
  Library() {
    std::vector<std::vector<uint8_t>> crowd;
    for (int i = 0; i < 40; ++i)
      for (uint32_t p = 0; p < 2; ++p)
        crowd.push_back(modsim::encodeTemplate(featuresOf("crowd" + std::to_string(i), p)));
    for (int page = 0; page < 1000; ++page) pages[page] = crowd[size_t(page) % crowd.size()];
    pages[500] = modsim::encodeTemplate(featuresOf("probe", 0));
    probe = featuresOf("probe", 1);
  }
};

const Library& library() {
  static const Library lib;
  return lib;
}

void BM_RenderPress(benchmark::State& state) {
  uint32_t press = 0;
  for (auto _ : state) benchmark::DoNotOptimize(modsim::renderPress("bench", press++ % 8));
}
BENCHMARK(BM_RenderPress)->Unit(benchmark::kMillisecond);

void BM_ExtractFeatures(benchmark::State& state) {
  auto image = modsim::renderPress("bench", 0);
  modsim::Features f;
  for (auto _ : state) benchmark::DoNotOptimize(modsim::extractFeatures(image.data(), &f));
}
BENCHMARK(BM_ExtractFeatures)->Unit(benchmark::kMillisecond);

void BM_MatchSameFinger(benchmark::State& state) {
  auto a = featuresOf("bench", 0), b = featuresOf("bench", 1);
  for (auto _ : state) benchmark::DoNotOptimize(modsim::matchScore(a, b));
}
BENCHMARK(BM_MatchSameFinger)->Unit(benchmark::kMicrosecond);

void BM_MatchOtherFinger(benchmark::State& state) {
  auto a = featuresOf("bench", 0), b = featuresOf("other", 0);
  for (auto _ : state) benchmark::DoNotOptimize(modsim::matchScore(a, b));
}
BENCHMARK(BM_MatchOtherFinger)->Unit(benchmark::kMicrosecond);

// The module's search: pages prepared once, then matched on every search.
void BM_Search1000Pages(benchmark::State& state) {
  const Library& lib = library();
  modsim::TemplateSearch search;
  search.search(lib.probe, lib.pages, 0, 1000);
  for (auto _ : state) {
    auto hit = search.search(lib.probe, lib.pages, 0, 1000);
    if (hit.page != 500) state.SkipWithError("the probe's page was not found");
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_Search1000Pages)->Unit(benchmark::kMillisecond);

// The first search after a start: every page prepared from its bytes.
void BM_Search1000PagesCold(benchmark::State& state) {
  const Library& lib = library();
  for (auto _ : state) {
    modsim::TemplateSearch search;
    benchmark::DoNotOptimize(search.search(lib.probe, lib.pages, 0, 1000));
  }
}
BENCHMARK(BM_Search1000PagesCold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

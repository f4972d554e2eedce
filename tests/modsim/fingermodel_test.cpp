/*
 * Exercises the synthetic finger model end to end: images are rendered from a finger name and a
 * press number, turned into features, and the features are then scored, encoded, merged or
 * searched. Rendering depends only on those inputs, so failures repeat exactly. The tests that
 * need many fingers get a grid of extracted presses from pressesOf, indexed by finger and then by
 * press. Scores are held to two distant bounds, above 100 for presses of one finger and below 30
 * for different fingers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/modsim/fingermodel.h"

namespace {

using modsim::Features;

// The code starts at -1, so a slot that was never filled fails a check for 0.
struct Extracted {
  int code = -1;
  Features features;
};

// extractFeatures gets a bare pointer without a length, so the vector must already hold a full
// image.
Extracted extract(const std::vector<uint8_t>& image) {
  Extracted e;
  e.code = modsim::extractFeatures(image.data(), &e.features);
  return e;
}

// Features of presses 0..presses-1 of fingers "<prefix>0".."<prefix>n-1", rendered on a few threads.
std::vector<std::vector<Extracted>> pressesOf(const std::string& prefix, int fingers, int presses) {
  // Every slot exists before the threads start, so they write to separate elements without a lock
  // and nothing is reallocated under them.
  std::vector<std::vector<Extracted>> out(size_t(fingers), std::vector<Extracted>(size_t(presses), Extracted{}));
  // hardware_concurrency may return 0 when the count is unknown; the outer max still leaves one
  // thread.
  unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      // Thread t takes every threads-th press. With 4 threads and 3 presses, thread 1 handles k =
      // 1, 5, 9; k = 5 is finger 1, press 2.
      for (int k = int(t); k < fingers * presses; k += int(threads))
        out[size_t(k / presses)][size_t(k % presses)] =
            extract(modsim::renderPress(prefix + std::to_string(k / presses), uint32_t(k % presses)));
    });
  // The workers hold out by reference, so all of them must end before it is returned.
  for (auto& th : pool) th.join();
  return out;
}

// The third image differs from the first only in press number and the fourth only in name, so each
// input is shown to matter by itself.
TEST(FingerModel, SameNameAndPressGiveTheSameImage) {
  auto a = modsim::renderPress("alice-right-thumb", 3);
  auto b = modsim::renderPress("alice-right-thumb", 3);
  auto c = modsim::renderPress("alice-right-thumb", 4);
  auto d = modsim::renderPress("bob-right-thumb", 3);
  ASSERT_EQ(a.size(), size_t(modsim::kFingerImageBytes));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);
  // Ridge-like: dark and light pixels both present in quantity.
  size_t dark = std::count_if(a.begin(), a.end(), [](uint8_t p) { return p < 80; });
  size_t light = std::count_if(a.begin(), a.end(), [](uint8_t p) { return p > 170; });
  EXPECT_GT(dark, a.size() / 10);
  EXPECT_GT(light, a.size() / 10);
}

// With 40 fingers of 3 presses this scores 120 pairs from the same finger and 780 * 9 = 7020 pairs
// from different ones.
TEST(FingerModel, PressesOfOneFingerMatchAndOtherFingersDoNot) {
  const int fingers = 40, presses = 3;
  auto f = pressesOf("finger-", fingers, presses);
  // Each starts at the far end of the scale, so the first score compared can replace it; 1000 is
  // what a template scores against itself.
  int worstGenuine = 1000, worstImpostor = 0;
  for (int i = 0; i < fingers; ++i)
    for (int p = 0; p < presses; ++p) ASSERT_EQ(f[size_t(i)][size_t(p)].code, 0) << "finger " << i << " press " << p;
  for (int i = 0; i < fingers; ++i) {
    for (int p = 0; p < presses; ++p)
      for (int q = p + 1; q < presses; ++q) {
        int s = modsim::matchScore(f[size_t(i)][size_t(p)].features, f[size_t(i)][size_t(q)].features);
        EXPECT_GT(s, 100) << "finger " << i << " presses " << p << "," << q;
        worstGenuine = std::min(worstGenuine, s);
      }
    for (int j = i + 1; j < fingers; ++j)
      for (int p = 0; p < presses; ++p)
        for (int q = 0; q < presses; ++q) {
          int s = modsim::matchScore(f[size_t(i)][size_t(p)].features, f[size_t(j)][size_t(q)].features);
          EXPECT_LT(s, 30) << "fingers " << i << "," << j << " presses " << p << "," << q;
          worstImpostor = std::max(worstImpostor, s);
        }
  }
  // The properties go into the XML report, which shows how much margin is left even when the test
  // passes.
  RecordProperty("worst_genuine", worstGenuine);
  RecordProperty("worst_impostor", worstImpostor);
}

TEST(FingerModel, PoorPressesFailWithTheModuleCodes) {
  struct Case {
    int quality;
    int code;
  };
  // The pair 60 and 59 pins the edge between success and code 6. The edge between 6 and 7 is only
  // known to lie between 40 and 34.
  const Case cases[] = {{100, 0}, {75, 0}, {60, 0}, {59, 6}, {40, 6}, {34, 7}, {10, 7}, {1, 7}};
  for (const Case& c : cases)
    for (const char* name : {"carol", "dave", "erin"}) {
      Features f;
      // The rendered image is a temporary that lives until the end of the full expression, so its
      // data pointer stays valid during the extraction.
      EXPECT_EQ(modsim::extractFeatures(modsim::renderPress(name, 1, c.quality).data(), &f), c.code)
          << name << " quality " << c.quality;
    }
}

TEST(FingerModel, ImagesWithoutAFingerAreInvalidOrDisorderly) {
  Features f;
  EXPECT_EQ(modsim::extractFeatures(modsim::blankImage().data(), &f), 21);
  std::vector<uint8_t> uniform(modsim::kFingerImageBytes, 128);
  EXPECT_EQ(modsim::extractFeatures(uniform.data(), &f), 21);
  std::vector<uint8_t> black(modsim::kFingerImageBytes, 0);
  EXPECT_EQ(modsim::extractFeatures(black.data(), &f), 21);
  // Noise has contrast but no ridge flow.
  std::vector<uint8_t> noise(modsim::kFingerImageBytes);
  uint32_t x = 12345;
  for (auto& p : noise) {
    // A fixed seed gives the same noise on every run. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    p = uint8_t(x >> 24);
  }
  EXPECT_EQ(modsim::extractFeatures(noise.data(), &f), 6);
}

TEST(FingerModel, FourBitImageGivesTheSameFeatures) {
  // What a serial image download leaves in the module: the high half of each pixel.
  auto image = modsim::renderPress("frank", 0);
  auto coarse = image;
  // A pixel of 0xAB becomes 0xA0.
  for (auto& p : coarse) p &= 0xF0;
  Extracted a = extract(image), b = extract(coarse), other = extract(modsim::renderPress("frank", 1));
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(b.code, 0);
  // Both feature sets come from one press, hence a much higher bar than the 100 asked of two
  // separate presses.
  EXPECT_GT(modsim::matchScore(a.features, b.features), 300);
  EXPECT_GT(modsim::matchScore(b.features, other.features), 100);
}

TEST(FingerModel, TemplateRoundTripAndRejects) {
  Extracted e = extract(modsim::renderPress("grace", 2));
  ASSERT_EQ(e.code, 0);
  std::vector<uint8_t> t = modsim::encodeTemplate(e.features);
  ASSERT_EQ(t.size(), size_t(modsim::kFingerTemplateBytes));
  EXPECT_EQ(t[0], 'T');
  EXPECT_EQ(t[1], 'S');
  // Byte 4 holds the number of points, which the reject case below overwrites.
  EXPECT_EQ(t[4], e.features.points.size());
  Features back;
  ASSERT_TRUE(modsim::decodeTemplate(t.data(), t.size(), &back));
  ASSERT_EQ(back.points.size(), e.features.points.size());
  for (size_t i = 0; i < back.points.size(); ++i) {
    EXPECT_EQ(back.points[i].x, e.features.points[i].x);
    EXPECT_EQ(back.points[i].y, e.features.points[i].y);
    EXPECT_EQ(back.points[i].angle, e.features.points[i].angle);
    EXPECT_EQ(back.points[i].kind, e.features.points[i].kind);
  }
  EXPECT_EQ(modsim::matchTemplates(t.data(), t.data()), 1000);

  // Three ways to be refused: no leading letters, a point count of 121, and a block cut to 100
  // bytes.
  std::vector<uint8_t> zeros(512, 0), badCount = t, shortBytes(t.begin(), t.begin() + 100);
  badCount[4] = 121;
  EXPECT_FALSE(modsim::decodeTemplate(zeros.data(), zeros.size(), &back));
  EXPECT_FALSE(modsim::decodeTemplate(badCount.data(), badCount.size(), &back));
  EXPECT_FALSE(modsim::decodeTemplate(shortBytes.data(), shortBytes.size(), &back));
  // matchTemplates takes no lengths, so both blocks must be full size. An undecodable block on
  // either side scores 0.
  EXPECT_EQ(modsim::matchTemplates(zeros.data(), t.data()), 0);
  EXPECT_EQ(modsim::matchTemplates(t.data(), zeros.data()), 0);
}

TEST(FingerModel, MergedPressesMatchLaterPressesOfTheFingerOnly) {
  auto f = pressesOf("merge-", 6, 4);
  for (int i = 0; i < 6; ++i) {
    // Presses 0 to 2 go into the merge; press 3 is held back to stand for a later touch.
    std::vector<Features> three = {f[size_t(i)][0].features, f[size_t(i)][1].features, f[size_t(i)][2].features};
    Features merged;
    ASSERT_EQ(modsim::mergeFeatures(three, 50, &merged), 0) << i;
    EXPECT_TRUE(merged.merged);
    EXPECT_GE(merged.points.size(), f[size_t(i)][0].features.points.size());
    EXPECT_GT(modsim::matchScore(f[size_t(i)][3].features, merged), 100) << i;
    for (int j = 0; j < 6; ++j)
      if (j != i) EXPECT_LT(modsim::matchScore(f[size_t(j)][3].features, merged), 30) << i << " vs " << j;
    // Survives its own encoding.
    Features back;
    ASSERT_TRUE(modsim::decodeTemplate(modsim::encodeTemplate(merged).data(), 512, &back));
    EXPECT_GT(modsim::matchScore(f[size_t(i)][3].features, back), 100);
  }
  Features merged;
  // Code 10 covers both refusals: presses of two different fingers, and a single press with
  // nothing to merge it with.
  EXPECT_EQ(modsim::mergeFeatures({f[0][0].features, f[1][0].features}, 50, &merged), 10);
  EXPECT_EQ(modsim::mergeFeatures({f[0][0].features}, 50, &merged), 10);
}

TEST(FingerModel, SearchFindsTheFingerAmongAThousandPages) {
  auto others = pressesOf("crowd-", 20, 2);
  auto target = pressesOf("target-", 1, 2);
  std::map<int, std::vector<uint8_t>> pages;
  // The 1000 pages repeat 40 templates: pages 0..19 hold press 0, pages 20..39 press 1, and so on.
  // Page 45 holds finger 5, press 0.
  for (int page = 0; page < 1000; ++page)
    pages[page] = modsim::encodeTemplate(others[size_t(page % 20)][size_t(page / 20 % 2)].features);
  pages[637] = modsim::encodeTemplate(target[0][0].features);
  modsim::TemplateSearch search;
  auto hit = search.search(target[0][1].features, pages, 0, 1000);
  EXPECT_EQ(hit.page, 637);
  EXPECT_GT(hit.score, 100);
  // Outside the searched range it is not found; nothing else scores high.
  hit = search.search(target[0][1].features, pages, 638, 362);
  EXPECT_LT(hit.score, 30);
  hit = search.search(target[0][1].features, pages, 0, 637);
  EXPECT_LT(hit.score, 30);
  // A page that changed is prepared again.
  pages[637] = modsim::encodeTemplate(others[0][0].features);
  // The same search object has already matched page 637, so this fails if it goes on using what it
  // prepared from the earlier template.
  hit = search.search(target[0][1].features, pages, 0, 1000);
  EXPECT_LT(hit.score, 30);
  // Empty and out-of-range searches find nothing.
  EXPECT_EQ(search.search(target[0][1].features, {}, 0, 1000).page, -1);
  EXPECT_EQ(search.search(target[0][1].features, pages, 1000, 5).page, -1);
  EXPECT_EQ(search.search(target[0][1].features, pages, 0, 0).page, -1);
}

}  // namespace

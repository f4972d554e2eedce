// The simulated sensor's fingers: images made from a finger's name, features taken from an
// image, the 512-byte template format, matching, merging and library search.
//
// A finger is a name. The name fixes a "master" finger (ridge period, ridge flow, a set of
// minutiae placed as phase spirals in the ridge pattern); each press renders a 256 x 288 grey
// window of it with its own position, rotation, contact area and noise. Feature extraction works
// on the pixels only (segmentation, ridge flow, binarisation, thinning, crossing numbers), so an
// image downloaded into the module gives the same features as one captured by it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sensorport/codes.h"

namespace modsim {

// The module's confirmation codes (sensorport/codes.h) by their plain names.
using namespace sensorport;

struct PackedPoints;

constexpr int kImageWidth = 256;
constexpr int kImageHeight = 288;
constexpr int kFingerImageBytes = kImageWidth * kImageHeight;  // 73728
constexpr int kFingerTemplateBytes = 512;
constexpr int kMaxMinutiae = 120;

// Quality of a press, 1..100. From 60 up a press is good; 35..59 gives a smeared, noisy press
// (extraction fails with 6); below 35 only a small spot of the finger touches (fails with 7).
constexpr int kDefaultQuality = 90;

// Renders press number `press` of `finger` (deterministic: same arguments, same pixels).
// Rows top first, 0 black .. 255 white; ridges are dark.
std::vector<uint8_t> renderPress(const std::string& finger, uint32_t press, int quality = kDefaultQuality);

// A blank sensor: what a capture without a finger would see.
std::vector<uint8_t> blankImage();

// One feature point. Coordinates are pixels of the image the features came from (merged
// templates keep the frame of their first press and may reach outside the image); angle is the
// point's direction in 256 steps over 360 degrees (along the ridge out of an ending, out of the fork
// of a bifurcation); kind 0 ending, 1 bifurcation; weight counts the presses that saw it (1..7).
struct Minutia {
  int16_t x = 0;
  int16_t y = 0;
  uint8_t angle = 0;
  uint8_t kind = 0;
  uint8_t weight = 1;
};

struct Features {
  std::vector<Minutia> points;
  uint8_t quality = 0;  // 0..100, from the ridge flow's coherence
  bool merged = false;
};

// Takes the features of an image of kFingerImageBytes pixels. Returns a confirmation code:
// kResultOk; kResultTooDisorderly when the ridge flow is too incoherent (a noisy, smeared press);
// kResultTooFewPoints for too few minutiae (a small contact area); kResultInvalidImage when the
// image holds no finger (blank or uniform).
int extractFeatures(const uint8_t* image, Features* out);

// The binarised image of the extraction (thin: its skeleton), ridges 0 and the rest 255, in
// *out. Returns the extraction's code for what it got through (0, 6 or 21); *out is empty
// unless the code is 0.
int binaryImage(const uint8_t* image, bool thin, std::vector<uint8_t>* out);

// The template format (512 bytes, multi-byte fields big-endian):
//   0..1  "TS"        magic
//   2     1           format version
//   3     flags       bit 0: merged from several presses
//   4     n           number of points, 0..120
//   5     quality     0..100
//   6..15 0
//   16 + 4 i          point i as a 32-bit word: x + 128 (10 bits), y + 128 (10 bits),
//                     angle (8 bits), kind (1 bit), weight (3 bits), from the high bit down
//   rest  0
std::vector<uint8_t> encodeTemplate(const Features& f);
// False when the bytes are not a template of ours (magic, version, count).
bool decodeTemplate(const uint8_t* bytes, size_t length, Features* out);

// Similarity of two templates: 0 for unrelated fingers (or bytes that are no template), well
// above 50 for two presses of one finger; at most 1000.
int matchScore(const Features& a, const Features& b);
int matchTemplates(const uint8_t* a, const uint8_t* b);

// Merges the features of several presses of one finger into one template, in the frame of the
// first. Returns 0, or 10 when a press does not match the first one (score below minScore) or
// fewer than two presses are given.
int mergeFeatures(const std::vector<Features>& presses, int minScore, Features* out);

// Search of stored templates for the best match of one probe. Each page's points are prepared
// once and kept until the page's bytes change, so repeated searches cost only the matching.
// Safe to share between threads.
class TemplateSearch {
 public:
  TemplateSearch();
  ~TemplateSearch();
  TemplateSearch(const TemplateSearch&) = delete;
  TemplateSearch& operator=(const TemplateSearch&) = delete;

  struct Hit {
    int page = -1;
    int score = 0;
  };
  // Best score among the pages first .. first + count - 1 that `pages` holds (page -> bytes).
  Hit search(const Features& probe, const std::map<int, std::vector<uint8_t>>& pages, int first, int count);

 private:
  struct Entry;
  std::mutex mutex_;
  std::map<int, std::unique_ptr<Entry>> entries_;
};

}  // namespace modsim

#include "tools/modsim/fingermodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace modsim {

namespace {

constexpr float kPi = 3.14159265358979f;

uint64_t fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// splitmix64: small, fast and the same everywhere.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float uniform() { return float(next() >> 40) / float(1ull << 24); }  // [0, 1)
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
  // Roughly normal (sum of four uniforms), unit variance.
  float normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0f) * 1.7320508f; }
};

// atan2 to within about 0.001 rad, without the library call (the renderer calls it millions of
// times per press).
inline float fastAtan2(float y, float x) {
  float ax = std::fabs(x), ay = std::fabs(y);
  float mx = std::max(ax, ay), mn = std::min(ax, ay);
  if (mx == 0.0f) return 0.0f;
  float a = mn / mx;
  float s = a * a;
  float r = ((-0.0464964749f * s + 0.15931422f) * s - 0.327622764f) * s * a + a;
  if (ay > ax) r = 1.57079637f - r;
  if (x < 0) r = 3.14159274f - r;
  if (y < 0) r = -r;
  return r;
}

struct Spiral {
  float x, y, polarity;
};

struct Master {
  float k0;                      // 2 pi / ridge period
  float cx, cy;                  // centre of the ridge arcs (outside the finger)
  float a1, k1, p1, a2, k2, p2;  // smooth warp of the ridge flow
  std::vector<Spiral> spirals;
};

Master masterOf(const std::string& finger) {
  Rng r(fnv1a("finger:" + finger));
  Master m;
  m.k0 = 2.0f * kPi / r.range(8.2f, 10.0f);
  m.cx = r.range(-60.0f, 316.0f);
  m.cy = r.uniform() < 0.5f ? r.range(-320.0f, -140.0f) : r.range(430.0f, 600.0f);
  m.a1 = r.range(0.8f, 2.2f);
  m.k1 = 2.0f * kPi / r.range(120.0f, 260.0f);
  m.p1 = r.range(0.0f, 2.0f * kPi);
  m.a2 = r.range(0.8f, 2.2f);
  m.k2 = 2.0f * kPi / r.range(120.0f, 260.0f);
  m.p2 = r.range(0.0f, 2.0f * kPi);
  int want = 100 + int(r.next() % 16);
  for (int tries = 0; tries < 4000 && int(m.spirals.size()) < want; ++tries) {
    Spiral s{r.range(-30.0f, 286.0f), r.range(-30.0f, 318.0f), (r.next() & 1) ? 1.0f : -1.0f};
    bool farEnough = true;
    for (const Spiral& o : m.spirals) {
      float dx = o.x - s.x, dy = o.y - s.y;
      if (dx * dx + dy * dy < 18.0f * 18.0f) {
        farEnough = false;
        break;
      }
    }
    if (farEnough) m.spirals.push_back(s);
  }
  return m;
}

}  // namespace

std::vector<uint8_t> blankImage() {
  std::vector<uint8_t> img(kFingerImageBytes);
  Rng r(0x5EB5u);
  for (auto& p : img) p = uint8_t(236 + int(r.next() % 5));
  return img;
}

std::vector<uint8_t> renderPress(const std::string& finger, uint32_t press, int quality) {
  quality = std::clamp(quality, 1, 100);
  const Master m = masterOf(finger);
  Rng r(fnv1a("press:" + finger) ^ (uint64_t(press) * 0xD1B54A32D192ED03ull + 0x1234567ull));

  const float rot = r.range(-8.0f, 8.0f) * kPi / 180.0f;
  const float dx = r.range(-15.0f, 15.0f), dy = r.range(-15.0f, 15.0f);
  float ex = 128.0f + r.range(-12.0f, 12.0f), ey = 144.0f + r.range(-12.0f, 12.0f);
  float rx = r.range(104.0f, 122.0f), ry = r.range(126.0f, 146.0f);
  float contrast = r.range(88.0f, 104.0f);
  float bias = r.range(-10.0f, 10.0f);
  float sigma = 5.0f + float(100 - quality) * 0.25f;
  if (quality < 35) {
    // Only a small spot of the finger touches the sensor.
    rx = ry = r.range(28.0f, 38.0f);
  } else if (quality < 60) {
    // A smeared, noisy press: little ridge contrast under heavy noise.
    contrast = 28.0f;
    sigma = 72.0f;
  }
  const float c = std::cos(rot), s = std::sin(rot);
  const float background = 236.0f;

  std::vector<uint8_t> img(kFingerImageBytes);
  for (int v = 0; v < kImageHeight; ++v) {
    for (int u = 0; u < kImageWidth; ++u) {
      float qx = (u - ex) / rx, qy = (v - ey) / ry;
      float rr = std::sqrt(qx * qx + qy * qy);
      // Soft contact edge, about 6 pixels wide.
      float contact = std::clamp((1.0f - rr) * std::min(rx, ry) / 6.0f, 0.0f, 1.0f);
      float val = background;
      if (contact > 0.0f) {
        float xu = u - 128.0f - dx, yv = v - 144.0f - dy;
        float mx = c * xu + s * yv + 128.0f;
        float my = -s * xu + c * yv + 144.0f;
        float ddx = mx - m.cx, ddy = my - m.cy;
        float ph = m.k0 * std::sqrt(ddx * ddx + ddy * ddy) + m.a1 * std::sin(m.k1 * mx + m.p1) +
                   m.a2 * std::sin(m.k2 * my + m.p2);
        for (const Spiral& sp : m.spirals) ph += sp.polarity * fastAtan2(my - sp.y, mx - sp.x);
        float ridge = std::cos(ph);
        float finger = 128.0f + bias - contrast * ridge;
        val = background + (finger - background) * contact;
      }
      // Sensor noise everywhere; the press's own noise where the finger touches.
      val += 2.5f * r.normal() + sigma * contact * r.normal();
      img[size_t(v) * kImageWidth + u] = uint8_t(std::clamp(int(std::lround(val)), 0, 255));
    }
  }
  return img;
}

// ---------------------------------------------------------------------------------------------
// Feature extraction

namespace {

constexpr int W = kImageWidth, H = kImageHeight;
constexpr int B = 8;  // block size
constexpr int BW = W / B, BH = H / B;

template <typename T>
struct Integral {
  std::vector<T> s;  // (W + 1) x (H + 1)
  template <typename F>
  void build(F value) {
    s.assign(size_t(W + 1) * (H + 1), 0);
    for (int y = 0; y < H; ++y) {
      T row = 0;
      for (int x = 0; x < W; ++x) {
        row += value(x, y);
        s[size_t(y + 1) * (W + 1) + x + 1] = s[size_t(y) * (W + 1) + x + 1] + row;
      }
    }
  }
  // Sum over [x0, x1) x [y0, y1), clipped to the image.
  T sum(int x0, int y0, int x1, int y1) const {
    x0 = std::clamp(x0, 0, W);
    x1 = std::clamp(x1, 0, W);
    y0 = std::clamp(y0, 0, H);
    y1 = std::clamp(y1, 0, H);
    return s[size_t(y1) * (W + 1) + x1] - s[size_t(y0) * (W + 1) + x1] - s[size_t(y1) * (W + 1) + x0] +
           s[size_t(y0) * (W + 1) + x0];
  }
};

std::vector<uint8_t> erodeBlocks(const std::vector<uint8_t>& m) {
  std::vector<uint8_t> out(m.size(), 0);
  for (int by = 0; by < BH; ++by)
    for (int bx = 0; bx < BW; ++bx) {
      bool all = true;
      for (int j = -1; j <= 1 && all; ++j)
        for (int i = -1; i <= 1 && all; ++i) {
          int x = bx + i, y = by + j;
          if (x < 0 || y < 0 || x >= BW || y >= BH || !m[size_t(y) * BW + x]) all = false;
        }
      out[size_t(by) * BW + bx] = all;
    }
  return out;
}

}  // namespace

namespace {

// The extraction; with picture set it stops after the binarisation (thin false) or the thinning
// (thin true) and hands that bitmap out as 0 (ridge) / 255 (elsewhere) pixels.
int extractImpl(const uint8_t* img, Features* out, std::vector<uint8_t>* picture, bool thin) {
  *out = Features{};
  // 3 x 3 smoothing.
  std::vector<int> sm(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int sum = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          int xx = std::clamp(x + i, 0, W - 1), yy = std::clamp(y + j, 0, H - 1);
          sum += img[size_t(yy) * W + xx];
        }
      sm[size_t(y) * W + x] = sum;  // nine times the mean
    }

  // Segmentation: blocks whose 16 x 16 surroundings vary like ridges do.
  Integral<int64_t> iv, iv2;
  iv.build([&](int x, int y) { return int64_t(img[size_t(y) * W + x]); });
  iv2.build([&](int x, int y) {
    int64_t p = img[size_t(y) * W + x];
    return p * p;
  });
  std::vector<uint8_t> fg(size_t(BW) * BH, 0);
  for (int by = 0; by < BH; ++by)
    for (int bx = 0; bx < BW; ++bx) {
      int x0 = bx * B - 4, y0 = by * B - 4, x1 = x0 + 16, y1 = y0 + 16;
      int n = (std::clamp(x1, 0, W) - std::clamp(x0, 0, W)) * (std::clamp(y1, 0, H) - std::clamp(y0, 0, H));
      double mean = double(iv.sum(x0, y0, x1, y1)) / n;
      double var = double(iv2.sum(x0, y0, x1, y1)) / n - mean * mean;
      fg[size_t(by) * BW + bx] = var > 18.0 * 18.0;
    }
  {  // drop lone blocks, fill small holes
    std::vector<uint8_t> cl = fg;
    for (int by = 0; by < BH; ++by)
      for (int bx = 0; bx < BW; ++bx) {
        int n = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            if (!i && !j) continue;
            int x = bx + i, y = by + j;
            if (x >= 0 && y >= 0 && x < BW && y < BH && fg[size_t(y) * BW + x]) ++n;
          }
        uint8_t& c = cl[size_t(by) * BW + bx];
        if (c && n < 3) c = 0;
        if (!c && n >= 6) c = 1;
      }
    fg.swap(cl);
  }
  int fgBlocks = int(std::count(fg.begin(), fg.end(), 1));
  if (fgBlocks < 16) return kResultInvalidImage;

  // Ridge flow: structure tensor of the gradients over 16 x 16 windows.
  std::vector<int> gx(size_t(W) * H, 0), gy(size_t(W) * H, 0);
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) {
      auto p = [&](int i, int j) { return sm[size_t(y + j) * W + x + i]; };
      gx[size_t(y) * W + x] = (p(1, -1) + 2 * p(1, 0) + p(1, 1)) - (p(-1, -1) + 2 * p(-1, 0) + p(-1, 1));
      gy[size_t(y) * W + x] = (p(-1, 1) + 2 * p(0, 1) + p(1, 1)) - (p(-1, -1) + 2 * p(0, -1) + p(1, -1));
    }
  Integral<double> ixx, iyy, ixy;
  ixx.build([&](int x, int y) {
    double g = gx[size_t(y) * W + x];
    return g * g;
  });
  iyy.build([&](int x, int y) {
    double g = gy[size_t(y) * W + x];
    return g * g;
  });
  ixy.build([&](int x, int y) { return double(gx[size_t(y) * W + x]) * gy[size_t(y) * W + x]; });
  std::vector<float> c2(size_t(BW) * BH), s2(size_t(BW) * BH), coh(size_t(BW) * BH);
  double cohSum = 0;
  for (int by = 0; by < BH; ++by)
    for (int bx = 0; bx < BW; ++bx) {
      int x0 = bx * B - 4, y0 = by * B - 4;
      double a = ixx.sum(x0, y0, x0 + 16, y0 + 16), b = iyy.sum(x0, y0, x0 + 16, y0 + 16),
             d = ixy.sum(x0, y0, x0 + 16, y0 + 16);
      double num = std::sqrt((a - b) * (a - b) + 4 * d * d), den = a + b;
      size_t k = size_t(by) * BW + bx;
      coh[k] = den > 0 ? float(num / den) : 0.0f;
      // Doubled gradient angle; the ridges run across it.
      double len = num > 0 ? num : 1.0;
      c2[k] = float((a - b) / len);
      s2[k] = float(2 * d / len);
      if (fg[k]) cohSum += coh[k];
    }
  double meanCoh = cohSum / fgBlocks;
  out->quality = uint8_t(std::clamp(int(meanCoh * 100.0 + 0.5), 0, 100));
  if (meanCoh < 0.45) return kResultTooDisorderly;

  // Smoothed ridge direction per block (radians, 0..pi).
  std::vector<float> dir(size_t(BW) * BH, 0.0f);
  for (int by = 0; by < BH; ++by)
    for (int bx = 0; bx < BW; ++bx) {
      double cs = 0, sn = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          int x = bx + i, y = by + j;
          if (x < 0 || y < 0 || x >= BW || y >= BH) continue;
          size_t k = size_t(y) * BW + x;
          cs += c2[k] * coh[k];
          sn += s2[k] * coh[k];
        }
      float g = 0.5f * std::atan2(float(sn), float(cs));  // gradient direction
      float rd = g + kPi / 2;                             // ridge direction
      if (rd < 0) rd += kPi;
      if (rd >= kPi) rd -= kPi;
      dir[size_t(by) * BW + bx] = rd;
    }

  // Binarisation: smoothing along the ridges, against the local mean.
  Integral<int64_t> ism;
  ism.build([&](int x, int y) { return int64_t(sm[size_t(y) * W + x]); });
  const int PW = W + 2;  // padded bitmap with a zero border for the thinning
  std::vector<uint8_t> bin(size_t(PW) * (H + 2), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      size_t bk = size_t(y / B) * BW + x / B;
      if (!fg[bk]) continue;
      float cd = std::cos(dir[bk]), sd = std::sin(dir[bk]);
      int acc = 0;
      for (int t = -4; t <= 4; ++t) {
        int xx = std::clamp(x + int(std::lround(t * cd)), 0, W - 1);
        int yy = std::clamp(y + int(std::lround(t * sd)), 0, H - 1);
        acc += sm[size_t(yy) * W + xx];
      }
      int64_t local = ism.sum(x - 5, y - 5, x + 6, y + 6);
      int n = (std::min(x + 6, W) - std::max(x - 5, 0)) * (std::min(y + 6, H) - std::max(y - 5, 0));
      // acc / 9 < local / n, in integers
      if (int64_t(acc) * n < local * 9) bin[size_t(y + 1) * PW + x + 1] = 1;
    }

  auto handOut = [&] {
    picture->assign(size_t(kFingerImageBytes), 255);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (bin[size_t(y + 1) * PW + x + 1]) (*picture)[size_t(y) * W + x] = 0;
  };
  if (picture && !thin) {
    handOut();
    return kResultOk;
  }

  // Zhang-Suen thinning.
  auto at = [&](int x, int y) -> uint8_t& { return bin[size_t(y) * PW + x]; };
  std::vector<size_t> del;
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      del.clear();
      for (int y = 1; y <= H; ++y)
        for (int x = 1; x <= W; ++x) {
          if (!at(x, y)) continue;
          uint8_t p2 = at(x, y - 1), p3 = at(x + 1, y - 1), p4 = at(x + 1, y), p5 = at(x + 1, y + 1), p6 = at(x, y + 1),
                  p7 = at(x - 1, y + 1), p8 = at(x - 1, y), p9 = at(x - 1, y - 1);
          int b = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
          if (b < 2 || b > 6) continue;
          int a = (!p2 && p3) + (!p3 && p4) + (!p4 && p5) + (!p5 && p6) + (!p6 && p7) + (!p7 && p8) + (!p8 && p9) +
                  (!p9 && p2);
          if (a != 1) continue;
          if (pass == 0 ? (p2 && p4 && p6) || (p4 && p6 && p8) : (p2 && p4 && p8) || (p2 && p6 && p8)) continue;
          del.push_back(size_t(y) * PW + x);
        }
      for (size_t k : del) bin[k] = 0;
      if (!del.empty()) changed = true;
    }
  }

  if (picture) {
    handOut();
    return kResultOk;
  }

  // Minutiae by crossing number, away from the edge of the finger.
  std::vector<uint8_t> inner = erodeBlocks(erodeBlocks(fg));
  struct Cand {
    int x, y, kind;
    bool keep;
  };
  std::vector<Cand> cand;
  for (int y = 1; y <= H; ++y)
    for (int x = 1; x <= W; ++x) {
      if (!at(x, y)) continue;
      if (!inner[size_t((y - 1) / B) * BW + (x - 1) / B]) continue;
      uint8_t p[8] = {at(x, y - 1), at(x + 1, y - 1), at(x + 1, y), at(x + 1, y + 1),
                      at(x, y + 1), at(x - 1, y + 1), at(x - 1, y), at(x - 1, y - 1)};
      int cn = 0;
      for (int i = 0; i < 8; ++i) cn += p[i] != p[(i + 1) % 8];
      cn /= 2;
      if (cn == 1) cand.push_back({x - 1, y - 1, 0, true});
      if (cn == 3) cand.push_back({x - 1, y - 1, 1, true});
    }
  // Points close together are artefacts (spurs, bridges, breaks, islands): drop them all.
  for (size_t i = 0; i < cand.size(); ++i)
    for (size_t j = i + 1; j < cand.size(); ++j) {
      int ddx = cand[i].x - cand[j].x, ddy = cand[i].y - cand[j].y;
      if (ddx * ddx + ddy * ddy < 10 * 10) cand[i].keep = cand[j].keep = false;
    }
  // Direction of a point: along its ridge, out of an ending; out of the fork of a bifurcation
  // (away from its stem). Branches are followed along the skeleton for up to 10 pixels.
  static const int nx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, ny[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  auto follow = [&](int x0, int y0, int sx, int sy, int* ex, int* ey) {
    int path[12][2];
    int len = 0;
    path[len][0] = x0;
    path[len][1] = y0;
    ++len;
    path[len][0] = sx;
    path[len][1] = sy;
    ++len;
    int cx = sx, cy = sy;
    while (len < 11) {
      int bx = -1, by = -1;
      for (int k = 0; k < 8 && bx < 0; ++k) {
        int qx = cx + nx[k], qy = cy + ny[k];
        if (!at(qx, qy)) continue;
        // Never back onto the path; never next to it but for the last two pixels (corners).
        bool near = false;
        for (int t = 0; t < len && !near; ++t) {
          int ddx = std::abs(path[t][0] - qx), ddy = std::abs(path[t][1] - qy);
          near = (ddx == 0 && ddy == 0) || (t < len - 2 && ddx <= 1 && ddy <= 1);
        }
        if (!near) {
          bx = qx;
          by = qy;
        }
      }
      if (bx < 0) break;
      cx = bx;
      cy = by;
      path[len][0] = cx;
      path[len][1] = cy;
      ++len;
    }
    *ex = cx;
    *ey = cy;
    return len - 1;
  };
  for (const Cand& cd : cand) {
    if (!cd.keep) continue;
    if (int(out->points.size()) >= kMaxMinutiae) break;
    int px = cd.x + 1, py = cd.y + 1;
    // One start pixel per run of set neighbours.
    int starts[4][2], ns = 0;
    for (int k = 0; k < 8 && ns < 4; ++k) {
      int prev = (k + 7) % 8;
      if (at(px + nx[k], py + ny[k]) && !at(px + nx[prev], py + ny[prev])) {
        // Prefer the run's edge-neighbour when it has one.
        int pick = k;
        for (int q = k; q < k + 3; ++q) {
          int qq = q % 8;
          if (!at(px + nx[qq], py + ny[qq])) break;
          if ((qq & 1) == 0) {
            pick = qq;
            break;
          }
        }
        starts[ns][0] = px + nx[pick];
        starts[ns][1] = py + ny[pick];
        ++ns;
      }
    }
    if (ns != (cd.kind ? 3 : 1)) continue;
    float ang[3];
    bool shortBranch = false;
    for (int b = 0; b < ns; ++b) {
      int ex, ey;
      if (follow(px, py, starts[b][0], starts[b][1], &ex, &ey) < 6) shortBranch = true;
      ang[b] = std::atan2(float(ey - py), float(ex - px));
    }
    if (shortBranch) continue;
    float direction;
    if (!cd.kind) {
      direction = ang[0] + kPi;
    } else {
      auto gap = [](float u, float v) {
        float d = std::fabs(u - v);
        return d > kPi ? 2 * kPi - d : d;
      };
      // The stem is the branch facing away from the closest pair.
      int stem = 0;
      float closest = 1e9f;
      for (int b = 0; b < 3; ++b) {
        float g = gap(ang[(b + 1) % 3], ang[(b + 2) % 3]);
        if (g < closest) {
          closest = g;
          stem = b;
        }
      }
      direction = ang[stem] + kPi;
    }
    // Snap to the smoother ridge orientation, keeping the traced sense.
    float o = dir[size_t(cd.y / B) * BW + cd.x / B];
    float best = o, bestGap = 1e9f;
    for (float cand2 : {o, o + kPi}) {
      float d = std::fmod(std::fabs(cand2 - direction), 2 * kPi);
      if (d > kPi) d = 2 * kPi - d;
      if (d < bestGap) {
        bestGap = d;
        best = cand2;
      }
    }
    if (bestGap > kPi / 3) continue;  // the trace and the ridge flow disagree: not a clean point
    float turns = best / (2 * kPi);
    turns -= std::floor(turns);
    Minutia mi;
    mi.x = int16_t(cd.x);
    mi.y = int16_t(cd.y);
    mi.angle = uint8_t(int(turns * 256.0f) & 0xFF);
    mi.kind = uint8_t(cd.kind);
    mi.weight = 1;
    out->points.push_back(mi);
  }
  if (out->points.size() < 8) return kResultTooFewPoints;
  return kResultOk;
}

}  // namespace

int extractFeatures(const uint8_t* image, Features* out) { return extractImpl(image, out, nullptr, false); }

int binaryImage(const uint8_t* image, bool thin, std::vector<uint8_t>* out) {
  Features unused;
  out->clear();
  return extractImpl(image, &unused, out, thin);
}

// ---------------------------------------------------------------------------------------------
// Template format

std::vector<uint8_t> encodeTemplate(const Features& f) {
  std::vector<uint8_t> t(kFingerTemplateBytes, 0);
  t[0] = 'T';
  t[1] = 'S';
  t[2] = 1;
  t[3] = f.merged ? 1 : 0;
  size_t n = std::min(f.points.size(), size_t(kMaxMinutiae));
  t[4] = uint8_t(n);
  t[5] = f.quality;
  for (size_t i = 0; i < n; ++i) {
    const Minutia& m = f.points[i];
    uint32_t x = uint32_t(std::clamp(m.x + 128, 0, 1023));
    uint32_t y = uint32_t(std::clamp(m.y + 128, 0, 1023));
    uint32_t w = uint32_t(std::clamp(int(m.weight), 1, 7));
    uint32_t word = (x << 22) | (y << 12) | (uint32_t(m.angle) << 4) | (uint32_t(m.kind & 1) << 3) | w;
    uint8_t* p = &t[16 + 4 * i];
    p[0] = uint8_t(word >> 24);
    p[1] = uint8_t(word >> 16);
    p[2] = uint8_t(word >> 8);
    p[3] = uint8_t(word);
  }
  return t;
}

bool decodeTemplate(const uint8_t* t, size_t length, Features* out) {
  *out = Features{};
  if (length < size_t(kFingerTemplateBytes) || t[0] != 'T' || t[1] != 'S' || t[2] != 1 || t[4] > kMaxMinutiae)
    return false;
  out->merged = t[3] & 1;
  out->quality = t[5];
  out->points.resize(t[4]);
  for (size_t i = 0; i < out->points.size(); ++i) {
    const uint8_t* p = &t[16 + 4 * i];
    uint32_t word = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    Minutia& m = out->points[i];
    m.x = int16_t(int(word >> 22) - 128);
    m.y = int16_t(int((word >> 12) & 0x3FF) - 128);
    m.angle = uint8_t(word >> 4);
    m.kind = uint8_t((word >> 3) & 1);
    m.weight = uint8_t(std::max(1u, word & 7));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Matching: Hough voting over (rotation, translation) between points of the same kind and
// similar orientation, then a one-to-one pairing under the best transform.

namespace {

constexpr int kMaxRot = 18;    // largest relative rotation, in angle steps (about 25 degrees)
constexpr int kRotBin = 6;     // angle steps per rotation bin
constexpr int kShiftBin = 16;  // pixels per translation bin
constexpr int kShiftRange = 132;
constexpr int kRotOrigin = kMaxRot + kRotBin / 2;  // no rotation falls in the middle of a cell
constexpr int kRotBins = (2 * kRotOrigin) / kRotBin + 2;
constexpr int kShiftBins = (2 * kShiftRange) / kShiftBin + 2;
constexpr int kGrid = kRotBins * kShiftBins * kShiftBins;
constexpr int kMinVotes = 5;
constexpr int kAngleTol = 10;  // pairing tolerance of directions, in steps (about 14 degrees)

struct Trig {
  float c[256], s[256];  // rotation by d steps (d as signed byte), 180 / 256 degrees each
  Trig() {
    for (int i = 0; i < 256; ++i) {
      int d = int(int8_t(uint8_t(i)));
      float a = float(d) * 2.0f * kPi / 256.0f;
      c[i] = std::cos(a);
      s[i] = std::sin(a);
    }
  }
};
const Trig& trig() {
  static const Trig t;
  return t;
}

}  // namespace

// The points of a template ready for matching: sorted by angle, with the start of each run of
// 8 angle steps, coordinates relative to the image centre.
struct PackedPoints {
  int n = 0;
  float x[kMaxMinutiae], y[kMaxMinutiae];
  uint8_t a[kMaxMinutiae], k[kMaxMinutiae];
  uint32_t near[kMaxMinutiae];           // where the neighbours lie, seen from the point (see pack)
  uint8_t start[2][33];                  // per kind, the first point of each run of 8 angle steps
  uint8_t orig[kMaxMinutiae];            // index of the point in the Features it came from
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounding box
};

namespace {

void pack(const Features& f, PackedPoints* p) {
  std::vector<uint8_t> idx(std::min<size_t>(f.points.size(), kMaxMinutiae));
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t(i);
  std::sort(idx.begin(), idx.end(), [&](uint8_t u, uint8_t v) {
    const Minutia &mu = f.points[u], &mv = f.points[v];
    if ((mu.kind & 1) != (mv.kind & 1)) return (mu.kind & 1) < (mv.kind & 1);
    return mu.angle != mv.angle ? mu.angle < mv.angle : u < v;
  });
  std::vector<Minutia> pts;
  for (uint8_t k : idx) pts.push_back(f.points[k]);
  for (size_t i = 0; i < idx.size(); ++i) p->orig[i] = idx[i];
  p->n = int(pts.size());
  p->x0 = p->y0 = 1e9f;
  p->x1 = p->y1 = -1e9f;
  for (int i = 0; i < p->n; ++i) {
    p->x[i] = pts[size_t(i)].x - 128.0f;
    p->y[i] = pts[size_t(i)].y - 144.0f;
    p->a[i] = pts[size_t(i)].angle;
    p->k[i] = pts[size_t(i)].kind & 1;
    p->x0 = std::min(p->x0, p->x[i]);
    p->x1 = std::max(p->x1, p->x[i]);
    p->y0 = std::min(p->y0, p->y[i]);
    p->y1 = std::max(p->y1, p->y[i]);
  }
  // Neighbourhood code of each point: one bit per cell of 8 sectors (relative to the point's
  // direction) by 3 rings (up to 72 pixels) that holds another point. Invariant under rotation
  // and shift, so two presses of one finger share most bits of a point's code.
  for (int i = 0; i < p->n; ++i) {
    uint32_t code = 0;
    float own = p->a[i] * (2.0f * kPi / 256.0f);
    for (int j = 0; j < p->n; ++j) {
      if (j == i) continue;
      float dx = p->x[j] - p->x[i], dy = p->y[j] - p->y[i];
      float d2 = dx * dx + dy * dy;
      if (d2 >= 72.0f * 72.0f) continue;
      int ring = d2 < 26.0f * 26.0f ? 0 : d2 < 48.0f * 48.0f ? 1 : 2;
      float rel = std::atan2(dy, dx) - own;
      rel -= 2 * kPi * std::floor(rel / (2 * kPi));
      int sector = std::min(7, int(rel / (kPi / 4)));
      code |= 1u << (ring * 8 + sector);
    }
    p->near[i] = code;
  }
  int i = 0;
  for (int kind = 0; kind < 2; ++kind)
    for (int bkt = 0; bkt <= 32; ++bkt) {
      while (i < p->n && p->k[i] == kind && (p->a[i] >> 3) < bkt) ++i;
      p->start[kind][bkt] = uint8_t(i);
    }
}

struct Transform {
  float c = 1, s = 0, tx = 0, ty = 0;
  int rot = 0;
  // Rotation about the image centre, then translation (centred coordinates).
  void apply(float x, float y, float* ox, float* oy) const {
    *ox = c * x - s * y + tx;
    *oy = s * x + c * y + ty;
  }
};

struct Candidate {
  uint8_t i, j;
  int8_t d;
};

// Every pair of points of a and b of one kind whose angles differ by at most kMaxRot steps
// (d = angle in b - angle in a) and whose neighbourhoods look alike. The test is written without
// branches: its outcome is unpredictable, and mispredictions would cost more than the test.
size_t findCandidates(const PackedPoints& a, const PackedPoints& b, Candidate* c) {
  size_t n = 0;
  for (int i = 0; i < a.n; ++i) {
    const uint8_t* start = b.start[a.k[i]];
    int lo = int(a.a[i]) - kMaxRot, hi = int(a.a[i]) + kMaxRot;
    uint32_t code = a.near[i];
    for (int bk = lo >> 3; bk <= hi >> 3; ++bk) {
      int w = bk & 31;
      for (int j = start[w]; j < start[w + 1]; ++j) {
        int d = int(int8_t(uint8_t(b.a[j] - a.a[i])));
        uint32_t shared = code & b.near[j];
        // popcount(shared) >= 5, cheaply: clear the lowest set bit four times.
        shared &= shared - 1;
        shared &= shared - 1;
        shared &= shared - 1;
        shared &= shared - 1;
        c[n] = Candidate{uint8_t(i), uint8_t(j), int8_t(d)};
        n += size_t((d <= kMaxRot) & (d >= -kMaxRot) & (shared != 0));
      }
    }
  }
  return n;
}

// Finds the transform taking a onto b; returns the votes of its cell.
int alignPoints(const PackedPoints& a, const PackedPoints& b, Transform* best) {
  const Trig& tr = trig();
  static thread_local std::vector<uint8_t> acc(size_t(2 * kGrid), 0);
  static thread_local std::vector<uint16_t> touched;
  static thread_local Candidate found[kMaxMinutiae * kMaxMinutiae];
  touched.clear();
  const size_t nFound = findCandidates(a, b, found);
  const Candidate* const cands = found;
  // The shift a candidate pair implies under its rotation; false when outside the search range.
  // The voting and the refinement both take it from here, so that they agree on every pair.
  auto shiftOf = [&](const Candidate& cd, float* tx, float* ty) {
    const uint8_t di = uint8_t(cd.d);
    *tx = b.x[cd.j] - (tr.c[di] * a.x[cd.i] - tr.s[di] * a.y[cd.i]);
    *ty = b.y[cd.j] - (tr.s[di] * a.x[cd.i] + tr.c[di] * a.y[cd.i]);
    return !(*tx < -kShiftRange || *ty < -kShiftRange || *tx >= kShiftRange || *ty >= kShiftRange);
  };
  int bestVotes = 0, bestKey = -1;
  for (size_t ci = 0; ci < nFound; ++ci) {
    const int d = cands[ci].d;
    float tx, ty;
    if (!shiftOf(cands[ci], &tx, &ty)) continue;
    // Two grids, the second shifted by half a cell in every dimension, so that a cluster of
    // votes that straddles a cell edge in one grid lies inside a cell of the other.
    float fx = (tx + kShiftRange) / kShiftBin, fy = (ty + kShiftRange) / kShiftBin;
    float fr = float(d + kRotOrigin) / kRotBin;
    int k0 = (int(fr) * kShiftBins + int(fy)) * kShiftBins + int(fx);
    int k1 = kGrid + (int(fr + 0.5f) * kShiftBins + int(fy + 0.5f)) * kShiftBins + int(fx + 0.5f);
    for (int key : {k0, k1}) {
      uint8_t& cell = acc[size_t(key)];
      if (cell == 0) touched.push_back(uint16_t(key));
      cell = uint8_t(cell + (cell != 255));
      if (cell > bestVotes) {
        bestVotes = cell;
        bestKey = key;
      }
    }
  }
  for (uint16_t k : touched) acc[k] = 0;
  if (bestVotes < kMinVotes) return bestVotes;
  // Refine from the pairs that voted for the winning cell.
  float off = bestKey >= kGrid ? 0.5f : 0.0f;
  int cell = bestKey % kGrid;
  int br = cell / (kShiftBins * kShiftBins);
  int by = (cell / kShiftBins) % kShiftBins, bx = cell % kShiftBins;
  float sumD = 0, sumX = 0, sumY = 0;
  int n = 0;
  for (size_t ci = 0; ci < nFound; ++ci) {
    const int d = cands[ci].d;
    float tx, ty;
    if (!shiftOf(cands[ci], &tx, &ty)) continue;
    int cbx = int((tx + kShiftRange) / kShiftBin + off), cby = int((ty + kShiftRange) / kShiftBin + off);
    int cbr = int(float(d + kRotOrigin) / kRotBin + off);
    if (cbr != br || cby != by || cbx != bx) continue;
    sumD += float(d);
    sumX += tx;
    sumY += ty;
    ++n;
  }
  if (n == 0) return 0;
  best->rot = int(std::lround(sumD / n));
  float ang = (sumD / n) * 2.0f * kPi / 256.0f;
  best->c = std::cos(ang);
  best->s = std::sin(ang);
  // Translation again under the mean rotation, from the pairs near the first estimate.
  float cx = sumX / n, cy = sumY / n, tx = 0, ty = 0;
  int m = 0;
  for (size_t ci = 0; ci < nFound; ++ci) {
    const Candidate& cd = cands[ci];
    int i = cd.i, j = cd.j, d = cd.d;
    if (std::abs(d - best->rot) > kRotBin) continue;
    float px = b.x[j] - (best->c * a.x[i] - best->s * a.y[i]);
    float py = b.y[j] - (best->s * a.x[i] + best->c * a.y[i]);
    if (std::fabs(px - cx) > kShiftBin || std::fabs(py - cy) > kShiftBin) continue;
    tx += px;
    ty += py;
    ++m;
  }
  best->tx = m ? tx / m : cx;
  best->ty = m ? ty / m : cy;
  return bestVotes;
}

struct Pairing {
  int paired = 0, overlapA = 0, overlapB = 0;
  std::vector<std::pair<int, int>> pairs;  // index in a, index in b
};

Pairing pairPoints(const PackedPoints& a, const PackedPoints& b, const Transform& t, bool keepPairs) {
  Pairing p;
  float ax0 = 1e9f, ay0 = 1e9f, ax1 = -1e9f, ay1 = -1e9f;
  uint8_t usedB[kMaxMinutiae] = {};
  for (int i = 0; i < a.n; ++i) {
    float x, y;
    t.apply(a.x[i], a.y[i], &x, &y);
    ax0 = std::min(ax0, x);
    ax1 = std::max(ax1, x);
    ay0 = std::min(ay0, y);
    ay1 = std::max(ay1, y);
    if (x >= b.x0 - 8 && x <= b.x1 + 8 && y >= b.y0 - 8 && y <= b.y1 + 8) ++p.overlapA;
    int bestJ = -1;
    float bestD = 7.0f * 7.0f;
    int want = int(uint8_t(a.a[i] + uint8_t(t.rot)));
    const uint8_t* start = b.start[a.k[i]];
    for (int bk = (want - kAngleTol) >> 3; bk <= (want + kAngleTol) >> 3; ++bk) {
      int w = bk & 31;
      for (int j = start[w]; j < start[w + 1]; ++j) {
        if (usedB[j]) continue;
        int da = int(int8_t(uint8_t(b.a[j] - uint8_t(want))));
        if (da > kAngleTol || da < -kAngleTol) continue;
        float ddx = b.x[j] - x, ddy = b.y[j] - y, dd = ddx * ddx + ddy * ddy;
        if (dd < bestD) {
          bestD = dd;
          bestJ = j;
        }
      }
    }
    if (bestJ >= 0) {
      usedB[bestJ] = 1;
      ++p.paired;
      if (keepPairs) p.pairs.emplace_back(i, bestJ);
    }
  }
  for (int j = 0; j < b.n; ++j)
    if (b.x[j] >= ax0 - 8 && b.x[j] <= ax1 + 8 && b.y[j] >= ay0 - 8 && b.y[j] <= ay1 + 8) ++p.overlapB;
  return p;
}

int scoreOf(const Pairing& p) {
  if (p.paired < 8) return 0;
  double oa = std::max(p.overlapA, p.paired), ob = std::max(p.overlapB, p.paired);
  double ratio = double(p.paired) * p.paired / (oa * ob);  // 0..1
  // A handful of pairs is weak evidence whatever their share.
  double strength = std::min(1.0, (p.paired - 7) / 7.0);
  return std::clamp(int(ratio * strength * 1000.0 + 0.5), 0, 1000);
}

int matchPacked(const PackedPoints& a, const PackedPoints& b) {
  if (a.n == 0 || b.n == 0) return 0;
  Transform t;
  if (alignPoints(a, b, &t) < kMinVotes) return 0;
  return scoreOf(pairPoints(a, b, t, false));
}

}  // namespace

int matchScore(const Features& a, const Features& b) {
  PackedPoints pa, pb;
  pack(a, &pa);
  pack(b, &pb);
  return matchPacked(pa, pb);
}

int matchTemplates(const uint8_t* a, const uint8_t* b) {
  Features fa, fb;
  if (!decodeTemplate(a, kFingerTemplateBytes, &fa) || !decodeTemplate(b, kFingerTemplateBytes, &fb)) return 0;
  return matchScore(fa, fb);
}

int mergeFeatures(const std::vector<Features>& presses, int minScore, Features* out) {
  *out = Features{};
  if (presses.size() < 2) return kResultMergeFailed;
  // Merged points, kept in the frame of the first press (centred coordinates).
  struct Acc {
    float x, y;
    uint8_t angle, kind, weight;
  };
  std::vector<Acc> m;
  for (const Minutia& p : presses[0].points)
    m.push_back({p.x - 128.0f, p.y - 144.0f, p.angle, p.kind, std::max<uint8_t>(p.weight, 1)});
  int quality = presses[0].quality;
  for (size_t k = 1; k < presses.size(); ++k) {
    Features cur;
    for (const Acc& q : m)
      cur.points.push_back(
          {int16_t(std::lround(q.x + 128)), int16_t(std::lround(q.y + 144)), q.angle, q.kind, q.weight});
    if (cur.points.size() > size_t(kMaxMinutiae)) cur.points.resize(kMaxMinutiae);
    PackedPoints pf, pm;
    pack(presses[k], &pf);
    pack(cur, &pm);
    Transform t;
    if (alignPoints(pf, pm, &t) < kMinVotes) return kResultMergeFailed;
    Pairing p = pairPoints(pf, pm, t, true);
    if (scoreOf(p) < minScore) return kResultMergeFailed;
    std::vector<int> pairedWith(size_t(pf.n), -1);
    for (auto& pr : p.pairs) pairedWith[size_t(pr.first)] = pm.orig[pr.second];
    std::vector<Acc> added;
    for (int i = 0; i < pf.n; ++i) {
      float x, y;
      t.apply(pf.x[i], pf.y[i], &x, &y);
      if (pairedWith[size_t(i)] >= 0) {
        Acc& q = m[size_t(pairedWith[size_t(i)])];
        float w = q.weight;
        q.x = (q.x * w + x) / (w + 1);
        q.y = (q.y * w + y) / (w + 1);
        q.weight = uint8_t(std::min(7, int(q.weight) + 1));
      } else {
        added.push_back({x, y, uint8_t(pf.a[i] + uint8_t(t.rot)), pf.k[i], 1});
      }
    }
    m.insert(m.end(), added.begin(), added.end());
    quality = std::min<int>(quality, presses[k].quality);
  }
  // Keep the best-confirmed points when there are too many.
  std::stable_sort(m.begin(), m.end(), [](const Acc& u, const Acc& v) { return u.weight > v.weight; });
  if (m.size() > size_t(kMaxMinutiae)) m.resize(kMaxMinutiae);
  for (const Acc& q : m)
    out->points.push_back(
        {int16_t(std::lround(q.x + 128)), int16_t(std::lround(q.y + 144)), q.angle, q.kind, q.weight});
  out->merged = true;
  out->quality = uint8_t(quality);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Search

struct TemplateSearch::Entry {
  std::vector<uint8_t> bytes;
  PackedPoints points;
};

TemplateSearch::TemplateSearch() = default;
TemplateSearch::~TemplateSearch() = default;

TemplateSearch::Hit TemplateSearch::search(const Features& probe, const std::map<int, std::vector<uint8_t>>& pages,
                                           int first, int count) {
  Hit hit;
  if (count <= 0) return hit;
  int64_t last = int64_t(first) + count;  // one past the last page searched
  PackedPoints pp;
  pack(probe, &pp);
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = pages.lower_bound(first); it != pages.end() && it->first < last; ++it) {
    std::unique_ptr<Entry>& e = entries_[it->first];
    if (!e || e->bytes != it->second) {
      if (!e) e = std::make_unique<Entry>();
      e->bytes = it->second;
      Features f;
      decodeTemplate(it->second.data(), it->second.size(), &f);
      pack(f, &e->points);
    }
    int s = matchPacked(pp, e->points);
    if (s > hit.score) {
      hit.score = s;
      hit.page = it->first;
    }
  }
  return hit;
}

}  // namespace modsim

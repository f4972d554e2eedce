// A small GIF writer for the pictures drawn at build time (Qt reads GIF but does not write it):
// a fixed 256-colour palette (6x6x6 cube and 40 greys, or 39 greys and a transparent entry),
// LZW with 9-bit codes and a clear code often enough that the code width never grows.
#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gifart {

struct Palette {
  std::vector<QRgb> colours;
  // The entry of a transparent pixel, when the palette keeps one.
  static constexpr uint8_t kTransparent = 255;
  // exact: colours that must come out unchanged (a picture's background); each takes the place of
  // the cube entry nearest to it. transparent: the last entry is kept for transparent pixels.
  explicit Palette(const std::vector<QRgb>& exact = {}, bool transparent = false) : greys_(transparent ? 39 : 40) {
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) colours.push_back(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; i < greys_; ++i) {
      int v = 3 + i * 250 / (greys_ - 1);
      colours.push_back(qRgb(v, v, v));
    }
    if (transparent) colours.push_back(qRgb(255, 255, 255));
    for (QRgb e : exact) colours[cubeIndex(e)] = e;
  }
  static int cubeIndex(QRgb c) {
    return ((qRed(c) + 25) / 51) * 36 + ((qGreen(c) + 25) / 51) * 6 + (qBlue(c) + 25) / 51;
  }
  uint8_t index(QRgb c) const {
    int r = qRed(c), g = qGreen(c), b = qBlue(c);
    int cube = cubeIndex(c);
    auto dist = [&](QRgb p) {
      int dr = qRed(p) - r, dg = qGreen(p) - g, db = qBlue(p) - b;
      return dr * dr + dg * dg + db * db;
    };
    int grey = (r + g + b) / 3;
    int gi = 216 + std::min(greys_ - 1, std::max(0, (grey - 3) * (greys_ - 1) / 250));
    return static_cast<uint8_t>(dist(colours[gi]) < dist(colours[cube]) ? gi : cube);
  }

 private:
  int greys_;
};

class BitWriter {
 public:
  void put(unsigned code, int width) {
    acc_ |= code << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc_ & 0xFF));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  void flush() {
    if (bits_ > 0) bytes.push_back(static_cast<uint8_t>(acc_ & 0xFF));
    acc_ = 0;
    bits_ = 0;
  }
  std::vector<uint8_t> bytes;

 private:
  uint32_t acc_ = 0;
  int bits_ = 0;
};

inline void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// With a backdrop, pixels of less than half opacity become the transparent entry and the others
// are laid on the backdrop (the colour the picture is shown on), so their smoothed edges stay
// light; each frame is cleared to transparent before the next. Without one, frames are opaque.
inline bool writeGif(const QString& path, const std::vector<QImage>& frames, int delayCs,
                     const std::vector<QRgb>& exact = {}, const QColor* backdrop = nullptr) {
  if (frames.empty()) return false;
  const Palette pal(exact, backdrop != nullptr);
  const int w = frames[0].width(), h = frames[0].height();
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, w);
  put16(out, h);
  out.push_back(0xF7);  // global colour table of 256 entries
  out.push_back(0);
  out.push_back(0);
  for (QRgb c : pal.colours) {
    out.push_back(static_cast<uint8_t>(qRed(c)));
    out.push_back(static_cast<uint8_t>(qGreen(c)));
    out.push_back(static_cast<uint8_t>(qBlue(c)));
  }
  // Loop for ever.
  const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                          'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  out.insert(out.end(), loop, loop + sizeof loop);
  for (const QImage& frame : frames) {
    const QImage img = frame.convertToFormat(backdrop ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Graphic control: disposal 1 (kept) for opaque frames, 2 (cleared) with the transparent entry.
    out.insert(out.end(), {0x21, 0xF9, 0x04, static_cast<uint8_t>(backdrop ? 0x09 : 0x04)});
    put16(out, delayCs);
    out.insert(out.end(), {static_cast<uint8_t>(backdrop ? Palette::kTransparent : 0), 0x00});
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, w);
    put16(out, h);
    out.push_back(0x00);
    out.push_back(0x08);  // minimum code size
    const unsigned clear = 256, end = 257;
    BitWriter bw;
    int sinceClear = 0;
    bw.put(clear, 9);
    for (int y = 0; y < h; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        if (sinceClear == 250) {
          bw.put(clear, 9);
          sinceClear = 0;
        }
        const QRgb c = line[x];
        uint8_t index;
        if (!backdrop) {
          index = pal.index(c);
        } else if (qAlpha(c) < 128) {
          index = Palette::kTransparent;
        } else {
          const int a = qAlpha(c);
          auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a)) / 255; };
          index = pal.index(
              qRgb(mix(qRed(c), backdrop->red()), mix(qGreen(c), backdrop->green()), mix(qBlue(c), backdrop->blue())));
        }
        bw.put(index, 9);
        ++sinceClear;
      }
    }
    bw.put(end, 9);
    bw.flush();
    for (size_t i = 0; i < bw.bytes.size(); i += 255) {
      size_t n = std::min<size_t>(255, bw.bytes.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), bw.bytes.begin() + static_cast<long>(i), bw.bytes.begin() + static_cast<long>(i + n));
    }
    out.push_back(0x00);
  }
  out.push_back(0x3B);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  return f.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())) ==
         static_cast<qint64>(out.size());
}

}  // namespace gifart

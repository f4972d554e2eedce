// Draws the enrolment dialog's pictures: the background, the two step markers and the four
// animations (GIF, written by the small encoder below: Qt reads GIF but does not write it).
// Usage: tessaly_enroll_art <output folder>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// ---- GIF writer: a fixed 256-colour palette (6x6x6 cube, 39 greys and the transparent entry),
// LZW with 9-bit codes and a clear code often enough that the code width never grows.

const QColor kBlue(38, 132, 214);
const QColor kGreen(46, 170, 90);
// The dialog's background behind the animation (the middle of its gradient).
const QColor kBackdrop(240, 245, 251);

struct Palette {
  std::vector<QRgb> colours;
  Palette() {
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) colours.push_back(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; i < 39; ++i) {
      int v = 3 + i * 250 / 38;
      colours.push_back(qRgb(v, v, v));
    }
    colours.push_back(qRgb(255, 255, 255));  // kTransparent
  }
  static constexpr uint8_t kTransparent = 255;
  uint8_t index(QRgb c) const {
    int r = qRed(c), g = qGreen(c), b = qBlue(c);
    int cube = ((r + 25) / 51) * 36 + ((g + 25) / 51) * 6 + (b + 25) / 51;
    auto dist = [&](QRgb p) {
      int dr = qRed(p) - r, dg = qGreen(p) - g, db = qBlue(p) - b;
      return dr * dr + dg * dg + db * db;
    };
    int grey = (r + g + b) / 3;
    int gi = 216 + std::min(38, std::max(0, (grey - 3) * 38 / 250));
    return static_cast<uint8_t>(dist(colours[gi]) < dist(colours[cube]) ? gi : cube);
  }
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

void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Pixels of less than half opacity become the transparent entry; the others are laid on the
// dialog's background colour, so their smoothed edges stay light.
bool writeGif(const QString& path, const std::vector<QImage>& frames, int delayCs) {
  if (frames.empty()) return false;
  const Palette pal;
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
  const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  out.insert(out.end(), loop, loop + sizeof loop);
  for (const QImage& frame : frames) {
    const QImage img = frame.convertToFormat(QImage::Format_ARGB32);
    // Graphic control: each frame is cleared to transparent before the next (disposal 2).
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x09});
    put16(out, delayCs);
    out.insert(out.end(), {Palette::kTransparent, 0x00});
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
        const int a = qAlpha(c);
        uint8_t index = Palette::kTransparent;
        if (a >= 128) {
          auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a)) / 255; };
          index = pal.index(qRgb(mix(qRed(c), kBackdrop.red()), mix(qGreen(c), kBackdrop.green()),
                                 mix(qBlue(c), kBackdrop.blue())));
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

// ---- Pictures.

// Concentric ridges of a fingerprint inside the rectangle.
void drawRidges(QPainter& p, const QRectF& r, const QColor& colour, qreal width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  const int rings = 5;
  for (int i = 1; i <= rings; ++i) {
    qreal rx = r.width() / 2 * i / rings, ry = r.height() / 2 * i / rings;
    QRectF ring(c.x() - rx, c.y() - ry * 1.1, 2 * rx, 2 * ry * 1.1);
    p.drawArc(ring, (200 - i * 8) * 16, (140 + i * 16) * 16);
  }
}

QImage background() {
  QImage img(332, 475, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 475);
  g.setColorAt(0, QColor(250, 252, 255));
  g.setColorAt(1, QColor(226, 236, 247));
  p.fillRect(img.rect(), g);
  p.setPen(QPen(QColor(205, 218, 232), 1));
  p.drawLine(20, 130, 312, 130);
  p.drawLine(20, 385, 312, 385);
  return img;
}

QImage marker(bool done) {
  QImage img(26, 26, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = done ? kGreen : QColor(200, 205, 212);
  p.setPen(QPen(fill.darker(120), 1.5));
  p.setBrush(fill);
  p.drawEllipse(QRectF(1.5, 1.5, 23, 23));
  if (done) {
    QPainterPath tick;
    tick.moveTo(7, 13.5);
    tick.lineTo(11.5, 18);
    tick.lineTo(19, 8.5);
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    drawRidges(p, QRectF(6, 5, 14, 16), Qt::white, 1.3);
  }
  return img;
}

// Rows at the top of every frame that stay transparent: the finger's name above the animation
// overlaps them in the dialog.
constexpr int kClearTopRows = 14;

// One frame of a press animation on a transparent ground: the sensor, the finger coming down on
// it (phase 0..1..0) and the number of the press; the success animation shows a growing tick.
QImage pressFrame(int press, double phase, bool success) {
  QImage img(213, 147, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The sensor.
  p.setPen(QPen(QColor(90, 100, 115), 2));
  p.setBrush(QColor(60, 68, 80));
  p.drawRoundedRect(QRectF(56, 104, 100, 30), 6, 6);
  p.setBrush(QColor(120, 170, 220));
  p.drawRoundedRect(QRectF(81, 108, 50, 14), 4, 4);
  if (success) {
    const double grow = phase;
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    const double r = 20 + 14 * grow;
    p.drawEllipse(QPointF(106, 55), r, r);
    QPainterPath tick;
    tick.moveTo(92, 56);
    tick.lineTo(102, 66);
    tick.lineTo(121, 44);
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return img;
  }
  // The finger.
  const double top = kClearTopRows + 2 + 32 * phase;
  QPainterPath finger;
  finger.addRoundedRect(QRectF(84, top, 44, 72), 22, 22);
  p.setPen(QPen(QColor(200, 150, 120), 2));
  p.setBrush(QColor(244, 203, 170));
  p.drawPath(finger);
  drawRidges(p, QRectF(91, top + 28, 30, 38), QColor(205, 150, 120), 1.6);
  // A glow on the sensor while the finger lies on it.
  if (phase > 0.8) {
    p.setPen(QPen(kBlue, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(77, 105, 58, 20), 6, 6);
  }
  // The number of the press.
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(176, 30), 16, 16);
  QFont f;
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(160, 14, 32, 32), Qt::AlignCenter, QString::number(press));
  return img;
}

std::vector<QImage> animation(int press, bool success) {
  std::vector<QImage> frames;
  const int n = 10;
  for (int i = 0; i < n; ++i) {
    double phase = success ? double(i) / (n - 1) : 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
    frames.push_back(pressFrame(press, phase, success));
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tessaly_enroll_art <output folder>\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  bool ok = background().save(dir + "/enrollBg.fw.png") && marker(false).save(dir + "/cfgFp26.fw.png") &&
            marker(true).save(dir + "/cfgFpOK.fw.png") && writeGif(dir + "/enroll-first.gif", animation(1, false), 12) &&
            writeGif(dir + "/enroll-second.gif", animation(2, false), 12) &&
            writeGif(dir + "/enroll-third.gif", animation(3, false), 12) &&
            writeGif(dir + "/enroll-succ.gif", animation(0, true), 8);
  if (!ok) {
    std::fprintf(stderr, "tessaly_enroll_art: could not write the pictures into %s\n", argv[1]);
    return 1;
  }
  return 0;
}

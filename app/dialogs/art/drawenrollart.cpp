// Draws the enrolment dialog's pictures: the background, the two step markers and the four
// animations (GIF, through the art programs' small encoder, gifwriter.h).
// Usage: tessaly_enroll_art <output folder>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include "app/dialogs/art/gifwriter.h"

#include <cmath>
#include <vector>

#include "app/kit/art/artprogram.h"

namespace {

const QColor kBlue(38, 132, 214);
const QColor kGreen(46, 170, 90);
// The dialog's background behind the animation (the middle of its gradient).
const QColor kBackdrop(240, 245, 251);

// The animations are shown on the dialog's background: transparent around the drawing.
bool writeGif(const QString& path, const std::vector<QImage>& frames, int delayCs) {
  return gifart::writeGif(path, frames, delayCs, {}, &kBackdrop);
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
  return art::run(argc, argv, "tessaly_enroll_art", "<output folder>", 1, [](const QStringList& dirs) {
    const QString& dir = dirs[0];
    return art::savePictures(dir, {{"enrollBg.fw.png", background()},
                                   {"cfgFp26.fw.png", marker(false)},
                                   {"cfgFpOK.fw.png", marker(true)}}) &&
           writeGif(dir + "/enroll-first.gif", animation(1, false), 12) &&
           writeGif(dir + "/enroll-second.gif", animation(2, false), 12) &&
           writeGif(dir + "/enroll-third.gif", animation(3, false), 12) &&
           writeGif(dir + "/enroll-succ.gif", animation(0, true), 8);
  });
}

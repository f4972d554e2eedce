// Draws the pictures of the login window and of the application theme: the four animations of
// the fingerprint page, the backing of the login button, and the theme's
// check-box marks and arrows (the application style sheet refers to them).
// Usage: tessaly_login_art <login picture folder> <theme picture folder>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>

#include <cmath>
#include <vector>

#include "app/dialogs/art/gifwriter.h"

#include "app/kit/art/artprogram.h"

namespace {

const QColor kYellow(0xFF, 0xD4, 0x2D);
const QColor kGrey(0xB2, 0xB6, 0xB9);
const QColor kInk(0x33, 0x33, 0x33);
const QColor kRed(0xE0, 0x40, 0x20);
const QColor kGreen(0x20, 0x99, 0x40);

constexpr int kGifW = 177, kGifH = 102;

// Ridges of a fingerprint: nested arcs round the centre of the picture.
void drawRidges(QPainter& p, const QPointF& c, const QColor& colour, double reveal = 1.0) {
  QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 7; ++i) {
    const double rx = 6 + i * 5.2, ry = 8 + i * 6.0;
    const QRectF r(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
    const int start = (20 + (i % 3) * 15) * 16;
    const int span = static_cast<int>((300 - (i % 2) * 40) * 16 * reveal);
    p.drawArc(r, start, span);
  }
}

QImage gifFrame() {
  QImage img(kGifW, kGifH, QImage::Format_RGB32);
  img.fill(kYellow);
  return img;
}

std::vector<QImage> readyAnimation() {
  std::vector<QImage> frames;
  const QPointF c(kGifW / 2.0, kGifH / 2.0);
  for (int i = 0; i < 10; ++i) {
    QImage img = gifFrame();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double pulse = 0.5 - 0.5 * std::cos(2 * M_PI * i / 10);
    p.setPen(QPen(QColor(255, 255, 255), 2 + 2 * pulse));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 42 + 4 * pulse, 46 + 4 * pulse);
    drawRidges(p, c, kInk);
    frames.push_back(img);
  }
  return frames;
}

std::vector<QImage> identifyingAnimation() {
  std::vector<QImage> frames;
  const QPointF c(kGifW / 2.0, kGifH / 2.0);
  for (int i = 0; i < 12; ++i) {
    QImage img = gifFrame();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawRidges(p, c, kInk);
    const double y = 6 + (kGifH - 12) * (0.5 - 0.5 * std::cos(M_PI * i / 6));
    QLinearGradient g(0, y - 8, 0, y + 8);
    g.setColorAt(0, QColor(255, 255, 255, 0));
    g.setColorAt(0.5, QColor(255, 255, 255, 230));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(c.x() - 50, y - 8, 100, 16), g);
    p.setPen(QPen(QColor(0x26, 0x84, 0xD6), 2));
    p.drawLine(QPointF(c.x() - 46, y), QPointF(c.x() + 46, y));
    frames.push_back(img);
  }
  return frames;
}

std::vector<QImage> resultAnimation(bool matched) {
  std::vector<QImage> frames;
  const QPointF c(kGifW / 2.0, kGifH / 2.0);
  const QColor colour = matched ? kGreen : kRed;
  for (int i = 0; i < 8; ++i) {
    QImage img = gifFrame();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawRidges(p, c, colour);
    const double t = std::min(1.0, (i + 1) / 5.0);
    const QPointF badge(c.x() + 42, c.y() + 28);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(badge, 13, 13);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (matched) {
      QPainterPath tick(badge + QPointF(-6, 0));
      tick.lineTo(badge + QPointF(-6 + 4 * std::min(1.0, 2 * t), std::min(1.0, 2 * t) * 5));
      if (t > 0.5) tick.lineTo(badge + QPointF(-2 + 9 * (t - 0.5) * 2, 5 - 11 * (t - 0.5) * 2));
      p.drawPath(tick);
    } else {
      const double d = 6 * t;
      p.drawLine(badge + QPointF(-d, -d), badge + QPointF(d, d));
      p.drawLine(badge + QPointF(-d, d), badge + QPointF(d, -d));
    }
    frames.push_back(img);
  }
  return frames;
}

// A soft shadow under the login button (189 x 110, the button at 32, 5, 125 x 32).
QImage buttonBacking() {
  QImage img(189, 110, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(94.5, 40), 70);
  g.setColorAt(0, QColor(0xB6, 0x95, 0x10, 110));
  g.setColorAt(1, QColor(0xB6, 0x95, 0x10, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QPointF(94.5, 40), 80, 16);
  return img;
}

// ---- The theme's pictures.

QImage checkMark(bool checked, bool enabled, bool partial = false) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor edge = enabled ? kGrey : QColor(0xD8, 0xDA, 0xDB);
  p.setPen(QPen(edge, 1));
  p.setBrush(checked && enabled ? kYellow : QColor(Qt::white));
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  const QColor ink = enabled ? QColor(Qt::black) : kGrey;
  if (checked) {
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF tick;
    tick << QPointF(3.5, 8) << QPointF(6.5, 11) << QPointF(12.5, 4.5);
    p.drawPolyline(tick);
  } else if (partial) {
    p.fillRect(QRectF(4, 7, 8, 2), ink);
  }
  return img;
}

QImage radioMark(bool checked, bool enabled) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(enabled ? kGrey : QColor(0xD8, 0xDA, 0xDB), 1));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? kYellow.darker(115) : kGrey);
    p.drawEllipse(QPointF(8, 8), 4, 4);
  }
  return img;
}

// A filled triangle pointing up (0), right (1), down (2) or left (3).
QImage arrow(int direction, int size, const QColor& colour) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(size / 2.0, size / 2.0);
  p.rotate(90.0 * direction);
  const double s = size * 0.32;
  QPolygonF tri;
  tri << QPointF(0, -s) << QPointF(s, s * 0.6) << QPointF(-s, s * 0.6);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(tri);
  return img;
}

bool save(const QImage& img, const QString& path) { return art::savePicture(img, path); }

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "<login picture folder> <theme picture folder>";
  return art::run(argc, argv, "tessaly_login_art", usage, 2, [](const QStringList& dirs) {
    const QString& login = dirs[0];
    const QString& theme = dirs[1];
    QDir().mkpath(theme + "/flatwhite");
    const QColor ink(0x55, 0x55, 0x55);
    const std::vector<QRgb> bg = {kYellow.rgb()};  // the page's colour, kept exact
    bool ok = gifart::writeGif(login + "/reg-ready.gif", readyAnimation(), 10, bg) &&
              gifart::writeGif(login + "/reg-ing.gif", identifyingAnimation(), 8, bg) &&
              gifart::writeGif(login + "/reg-fail.gif", resultAnimation(false), 10, bg) &&
              gifart::writeGif(login + "/reg-succ.gif", resultAnimation(true), 10, bg) &&
              save(buttonBacking(), login + "/underLogonBtn.fw.png");
    const QString fw = theme + "/flatwhite/";
    ok = ok && save(checkMark(true, true), theme + "/checked.fw.png") &&
         save(checkMark(false, true), theme + "/unchecked.fw.png") &&
         save(checkMark(false, true, true), fw + "checkbox_parcial.png") &&
         save(checkMark(true, false), fw + "checkbox_checked_disable.png") &&
         save(checkMark(false, false), fw + "checkbox_unchecked_disable.png") &&
         save(radioMark(true, true), fw + "radiobutton_checked.png") &&
         save(radioMark(false, true), fw + "radiobutton_unchecked.png") &&
         save(radioMark(true, false), fw + "radiobutton_checked_disable.png") &&
         save(radioMark(false, false), fw + "radiobutton_unchecked_disable.png") &&
         save(arrow(0, 10, ink), fw + "add_top.png") && save(arrow(2, 10, ink), fw + "add_bottom.png") &&
         save(arrow(3, 10, ink), fw + "add_left.png") && save(arrow(1, 10, ink), fw + "add_right.png") &&
         save(arrow(1, 10, ink), fw + "branch_close.png") && save(arrow(2, 10, ink), fw + "branch_open.png") &&
         save(arrow(3, 16, ink), fw + "calendar_prevmonth.png") &&
         save(arrow(1, 16, ink), fw + "calendar_nextmonth.png");
    return ok;
  });
}

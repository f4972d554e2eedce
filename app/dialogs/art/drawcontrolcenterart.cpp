// Draws the control centre's pictures: the window's background, both hands, the navigation icons
// (dark and light), the finger, application and fingerprint-logon markers in both states and the
// two menu icons. The enrolled finger's marker (cfgFpOK.fw.png) is the enrolment dialog's.
// Usage: tessaly_controlcenter_art <output folder>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include "app/kit/art/artprogram.h"

namespace {

const QColor kGold(182, 149, 16);    // #b69510, the navigation's text colour
const QColor kYellow(255, 212, 45);  // #FFD42D, the theme colour
const QColor kGreen(46, 170, 90);
const QColor kGrey(170, 176, 184);
const QColor kSkin(244, 214, 186);

// Concentric ridges of a fingerprint inside the rectangle.
void ridges(QPainter& p, const QRectF& r, const QColor& colour, qreal width, int rings = 4) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  for (int i = 1; i <= rings; ++i) {
    const qreal rx = r.width() / 2 * i / rings, ry = r.height() / 2 * i / rings;
    p.drawArc(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry), (200 - i * 8) * 16, (140 + i * 16) * 16);
  }
}

// The window: a dark navigation column on the left, a light working area with the theme's band.
QImage background() {
  QImage img(1024, 668, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient area(0, 0, 0, 668);
  area.setColorAt(0, QColor(255, 253, 245));
  area.setColorAt(1, QColor(246, 241, 226));
  p.fillRect(img.rect(), area);
  QLinearGradient nav(0, 0, 84, 0);
  nav.setColorAt(0, QColor(52, 48, 40));
  nav.setColorAt(1, QColor(70, 64, 52));
  p.fillRect(QRect(0, 0, 84, 668), nav);
  p.fillRect(QRect(84, 0, 940, 4), kYellow);
  p.setPen(QPen(QColor(225, 214, 180), 1));
  p.drawLine(100, 80, 1000, 80);
  return img;
}

// One hand seen from the back: palm, four fingers and the thumb on the inner side.
QImage hand(bool left) {
  QImage img = art::blank(269, 300);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (left) {
    p.translate(269, 0);
    p.scale(-1, 1);  // the left hand mirrors the right one
  }
  QPainterPath shape;
  shape.setFillRule(Qt::WindingFill);
  shape.addRoundedRect(QRectF(70, 150, 130, 130), 40, 40);
  const qreal fingers[4][3] = {{78, 40, 84}, {108, 10, 114}, {138, 18, 106}, {166, 52, 74}};  // x, top, length
  for (const auto& f : fingers) shape.addRoundedRect(QRectF(f[0], f[1], 26, f[2] + 110 - f[1]), 13, 13);
  QPainterPath thumb;
  thumb.addRoundedRect(QRectF(0, 0, 26, 96), 13, 13);
  QTransform t;
  t.translate(20, 150);
  t.rotate(-35);
  shape.addPath(t.map(thumb));
  p.setPen(QPen(QColor(200, 160, 130), 2));
  p.setBrush(kSkin);
  p.drawPath(shape.simplified());
  return img;
}

// A navigation icon: a fingerprint (fp) or a gear (cfg), dark or light.
QImage navIcon(bool gear, bool light, int h) {
  QImage img = art::blank(47, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = light ? QColor(Qt::white) : kGold;
  const QRectF r(6, (h - 36) / 2.0, 35, 36);
  if (!gear) {
    ridges(p, r, colour, 2.4, 5);
    return img;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  const QPointF c = r.center();
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.translate(c);
    p.rotate(i * 45);
    p.drawRoundedRect(QRectF(-4, -18, 8, 10), 2, 2);
    p.restore();
  }
  p.drawEllipse(c, 13, 13);
  p.setBrush(light ? QColor(90, 80, 60) : QColor(255, 253, 245));
  p.drawEllipse(c, 5.5, 5.5);
  return img;
}

// The finger button of a finger that is not enrolled. The button is wider than its frame, which
// shows its left 46 pixels, and the text "未启用" lies on the left: a small grey fingerprint at
// the top right of the visible part and a grey line under the text.
QImage fingerOff() {
  QImage img = art::blank(66, 36);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kGrey, 1));
  p.setBrush(QColor(236, 238, 241));
  p.drawEllipse(QRectF(32, 1, 13, 13));
  ridges(p, QRectF(34.5, 3.5, 8, 8), kGrey.darker(120), 0.9, 3);
  p.setPen(QPen(kGrey, 1.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 29), QPointF(43, 29));
  return img;
}

// The application marker: a window with four tiles, gold (applications) or faint grey (none; the
// text "未启用" is written over it).
QImage appMarker(bool on, int h) {
  QImage img = art::blank(46, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (!on) p.setOpacity(0.35);
  const QColor colour = on ? kGold : kGrey;
  const QRectF r(10, (h - 26) / 2.0, 26, 26);
  p.setPen(QPen(colour.darker(110), 1.5));
  p.setBrush(on ? QColor(255, 240, 190) : QColor(238, 240, 242));
  p.drawRoundedRect(r, 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int i = 0; i < 4; ++i) p.drawRect(QRectF(r.x() + 5 + (i % 2) * 9, r.y() + 5 + (i / 2) * 9, 7, 7));
  return img;
}

// The fingerprint-logon marker: a screen with a key, green (on) or grey (off).
QImage winMarker(bool on) {
  QImage img = art::blank(46, 36);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = on ? kGreen : kGrey;
  p.setPen(QPen(colour.darker(115), 1.5));
  p.setBrush(on ? QColor(220, 244, 228) : QColor(238, 240, 242));
  p.drawRoundedRect(QRectF(9, 5, 28, 20), 3, 3);
  p.setBrush(colour);
  p.drawRect(QRectF(19, 25, 8, 3));
  p.drawRect(QRectF(15, 28, 16, 2.5));
  p.setPen(QPen(colour.darker(115), 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(15, 11, 7, 7));
  p.drawLine(QPointF(22, 14.5), QPointF(31, 14.5));
  p.drawLine(QPointF(29, 14.5), QPointF(29, 18));
  return img;
}

// The menu icons: a fingerprint with a plus (enrol) or a cross (delete).
QImage menuIcon(bool add) {
  QImage img = art::blank(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  ridges(p, QRectF(1, 1, 11, 13), QColor(90, 90, 90), 1.0, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(add ? kGreen : QColor(210, 60, 50));
  p.drawEllipse(QRectF(8, 8, 8, 8));
  p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
  if (add) {
    p.drawLine(QPointF(12, 9.8), QPointF(12, 14.2));
    p.drawLine(QPointF(9.8, 12), QPointF(14.2, 12));
  } else {
    p.drawLine(QPointF(10.3, 10.3), QPointF(13.7, 13.7));
    p.drawLine(QPointF(13.7, 10.3), QPointF(10.3, 13.7));
  }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  return art::run(argc, argv, "tessaly_controlcenter_art", "<output folder>", 1, [](const QStringList& dirs) {
    return art::savePictures(dirs[0], {
                                          {"mainframe.fw.png", background()},
                                          {"leftHand.fw.png", hand(true)},
                                          {"rightHand.fw.png", hand(false)},
                                          {"fp-black.fw.png", navIcon(false, false, 47)},
                                          {"fp-white.fw.png", navIcon(false, true, 47)},
                                          {"cfg-balck.fw.png", navIcon(true, false, 48)},
                                          {"cfg-white.fw.png", navIcon(true, true, 48)},
                                          {"cfgFp.fw.png", fingerOff()},
                                          {"app.fw.png", appMarker(false, 36)},
                                          {"appOK.fw.png", appMarker(true, 36)},
                                          {"win.fw.png", winMarker(false)},
                                          {"winOK.fw.png", winMarker(true)},
                                          {"add_finigerprint.png", menuIcon(true)},
                                          {"delete_fingerprint.png", menuIcon(false)},
                                      });
  });
}

// Draws the first-use guide's own pictures, the two field icons (account, password); the hands and
// the finger look are the control centre's, the product picture the tips'.
// Usage: tessaly_guide_art <output folder>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include "app/kit/art/artprogram.h"

namespace {

const QColor kYellow(0xFF, 0xD4, 0x2D);
const QColor kInk(96, 84, 60);

// The account field's icon: a head and shoulders.
QImage userIcon() {
  QImage img = art::blank(35, 35);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(17.5, 12), 6.5, 6.5);
  QPainterPath body;
  body.moveTo(6, 30);
  body.cubicTo(6, 20, 29, 20, 29, 30);
  body.closeSubpath();
  p.drawPath(body);
  return img;
}

// The password field's icon: a padlock.
QImage passwordIcon() {
  QImage img = art::blank(35, 35);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(11, 5, 13, 16), 0, 180 * 16);
  p.drawLine(QPointF(11, 13), QPointF(11, 16));
  p.drawLine(QPointF(24, 13), QPointF(24, 16));
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawRoundedRect(QRectF(7, 15, 21, 15), 3, 3);
  p.setBrush(kYellow);
  p.drawEllipse(QPointF(17.5, 21.5), 2.3, 2.3);
  p.drawRect(QRectF(16.6, 22, 1.8, 5));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  return art::run(argc, argv, "tessaly_guide_art", "<output folder>", 1, [](const QStringList& dirs) {
    return art::savePictures(dirs[0], {{"user.fw.png", userIcon()}, {"psw.fw.png", passwordIcon()}});
  });
}

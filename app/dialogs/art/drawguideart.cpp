// Draws the first-use guide's pictures: the two field icons (account, password), the two hands
// with their fingertips where the guide's finger buttons sit, the finger button's backing of a
// finger not enrolled yet, and the product picture.
// Usage: tessaly_guide_art <output folder>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cstdio>

namespace {

const QColor kYellow(0xFF, 0xD4, 0x2D);
const QColor kInk(96, 84, 60);
const QColor kSkin(250, 226, 196);
const QColor kSkinEdge(214, 170, 128);

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A few concentric arcs, the look of a fingerprint.
void drawRidges(QPainter& p, const QRectF& r, const QColor& colour, qreal width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  const int rings = 4;
  for (int i = 1; i <= rings; ++i) {
    qreal rx = r.width() / 2 * i / rings, ry = r.height() / 2 * i / rings;
    p.drawArc(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry), (210 - i * 10) * 16, (120 + i * 20) * 16);
  }
}

// The account field's icon: a head and shoulders.
QImage userIcon() {
  QImage img = blank(35, 35);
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
  QImage img = blank(35, 35);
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

// One hand, 269 x 300, seen from the back: the palm at the bottom and five fingers reaching up
// towards the finger buttons of the guide's page (their x positions on the page, less the hand
// picture's own place). tips: the x of each finger from thumb to little finger.
QImage hand(const int tips[5], const int tipTop[5]) {
  QImage img = blank(269, 300);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(40, 150, 190, 140), 60, 60);
  for (int i = 0; i < 5; ++i) {
    const qreal w = i == 0 ? 34 : (i == 4 ? 30 : 36);
    const qreal left = tips[i] - w / 2;
    shape.addRoundedRect(QRectF(left, tipTop[i], w, 230 - tipTop[i]), w / 2, w / 2);
  }
  shape = shape.simplified();
  QLinearGradient g(0, 0, 0, 300);
  g.setColorAt(0, kSkin.lighter(104));
  g.setColorAt(1, kSkin.darker(104));
  p.setPen(QPen(kSkinEdge, 2));
  p.setBrush(g);
  p.drawPath(shape);
  // Nails and knuckle creases.
  for (int i = 0; i < 5; ++i) {
    const qreal w = i == 0 ? 20 : (i == 4 ? 16 : 20);
    p.setPen(QPen(kSkinEdge, 1.2));
    p.setBrush(QColor(255, 240, 228));
    p.drawRoundedRect(QRectF(tips[i] - w / 2, tipTop[i] + 6, w, 24), 8, 8);
    p.setPen(QPen(kSkinEdge.lighter(110), 1.2));
    p.drawLine(QPointF(tips[i] - w / 2, tipTop[i] + 60), QPointF(tips[i] + w / 2, tipTop[i] + 60));
  }
  return img;
}

// The finger button's backing (66 x 36): a small grey fingerprint at the right, the button's
// left-aligned text "未启用" beside it.
QImage fingerOff() {
  QImage img = blank(66, 36);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 200, 200), 1));
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawRoundedRect(QRectF(0.5, 0.5, 65, 35), 6, 6);
  drawRidges(p, QRectF(42, 7, 18, 22), QColor(150, 150, 150), 1.4);
  return img;
}

// The product picture: a yellow disc with a fingerprint.
QImage product() {
  QImage img = blank(96, 96);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(38, 34), 60);
  g.setColorAt(0, kYellow.lighter(118));
  g.setColorAt(1, kYellow.darker(108));
  p.setPen(QPen(kYellow.darker(125), 3));
  p.setBrush(g);
  p.drawEllipse(QRectF(4, 4, 88, 88));
  drawRidges(p, QRectF(24, 20, 48, 58), kInk, 4);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tessaly_guide_art <output folder>\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  // Finger buttons of the guide's page (x + 23 is a button's middle); the hand pictures stand at
  // x 30 (left) and x 420 (right) of the page.
  // The left thumb stays inside its picture (its button's middle would be at 257).
  const int leftTips[5] = {250, 189 + 23 - 30, 138 + 23 - 30, 88 + 23 - 30, 37 + 23 - 30};
  const int leftTop[5] = {70, 14, 4, 14, 40};
  const int rightTips[5] = {414 + 23 - 420, 486 + 23 - 420, 536 + 23 - 420, 586 + 23 - 420, 633 + 23 - 420};
  const int rightTop[5] = {70, 14, 4, 14, 40};
  bool ok = userIcon().save(dir + "/user.fw.png") && passwordIcon().save(dir + "/psw.fw.png") &&
            hand(leftTips, leftTop).save(dir + "/leftHand.fw.png") &&
            hand(rightTips, rightTop).save(dir + "/rightHand.fw.png") && fingerOff().save(dir + "/cfgFp.fw.png") &&
            product().save(dir + "/Velorin.png");
  if (!ok) {
    std::fprintf(stderr, "tessaly_guide_art: could not write the pictures into %s\n", argv[1]);
    return 1;
  }
  return 0;
}

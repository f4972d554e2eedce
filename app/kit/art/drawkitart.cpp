// Draws the kit's pictures: the three message icons, the two button icons and the title logo.
// Usage: tessaly_kit_art <output folder> [icon font file]
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include "app/kit/art/artprogram.h"

namespace {

QString g_iconFamily;

// A filled disc with a symbol in white: the glyph of the icon font when there is one, else text.
QImage disc(const QColor& fill, QChar glyph, const QString& fallback) {
  QImage img = art::blank(64, 64);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(fill.darker(130), 2));
  p.setBrush(fill);
  p.drawEllipse(QRectF(3, 3, 58, 58));
  p.setPen(Qt::white);
  QFont f;
  if (!g_iconFamily.isEmpty()) {
    f = QFont(g_iconFamily);
    f.setPixelSize(36);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, QString(glyph));
  } else {
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, fallback);
  }
  return img;
}

// A tick or a cross drawn with thick round strokes.
QImage mark(bool tick) {
  QImage img = art::blank(32, 32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(tick ? QColor(0x2e, 0x9d, 0x3e) : QColor(0xd0, 0x33, 0x2b), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  if (tick) {
    QPainterPath path;
    path.moveTo(6, 17);
    path.lineTo(13, 24);
    path.lineTo(26, 8);
    p.drawPath(path);
  } else {
    p.drawLine(8, 8, 24, 24);
    p.drawLine(24, 8, 8, 24);
  }
  return img;
}

// The product logo of the dialogs' title bars: a small plane and the product name.
QImage logo() {
  QImage img = art::blank(138, 30);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x22, 0x22, 0x22));
  if (!g_iconFamily.isEmpty()) {
    QFont f(g_iconFamily);
    f.setPixelSize(18);
    p.setFont(f);
    p.drawText(QRect(6, 0, 24, 30), Qt::AlignCenter, QString(QChar(0xF072)));
  } else {
    p.setBrush(QColor(0x22, 0x22, 0x22));
    p.drawEllipse(QRectF(10, 9, 12, 12));
  }
  QFont t;
  t.setPixelSize(17);
  t.setBold(true);
  p.setFont(t);
  p.drawText(QRect(34, 0, 104, 30), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tessaly"));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  return art::run(argc, argv, "tessaly_kit_art", "<output folder> [icon font]", 1, [](const QStringList& dirs) {
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 2) {
      const int id = QFontDatabase::addApplicationFont(args[2]);
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) g_iconFamily = families.first();
    }
    return art::savePictures(
        dirs[0], {
                     {"msg_info.png", disc(QColor(0x33, 0x7f, 0xd1), QChar(0xF129), QStringLiteral("i"))},
                     {"msg_question.png", disc(QColor(0xf0, 0xa0, 0x1e), QChar(0xF128), QStringLiteral("?"))},
                     {"msg_error.png", disc(QColor(0xd0, 0x33, 0x2b), QChar(0xF00D), QStringLiteral("x"))},
                     {"btn_ok.png", mark(true)},
                     {"btn_close.png", mark(false)},
                     {"title.fw.png", logo()},
                 });
  });
}

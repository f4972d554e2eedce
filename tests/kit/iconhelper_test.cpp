// The icon font helper: the font from the kit's resources, glyphs at their own sizes, glyph
// pictures and the navigation buttons' hover pictures.
#include <gtest/gtest.h>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/kit/iconhelper.h"
#include "app/kit/kitdefaults.h"
#include "tests/kit/kit_test_util.h"

namespace {

// instance() has to hand out one shared helper. It is a child of the application object, so Qt
// deletes it with the application and callers must not delete it.
TEST(IconHelper, LoadsTheIconFontOnceFromTheResources) {
  testsupport::LogCapture log;
  IconHelper* a = IconHelper::instance();
  EXPECT_EQ(a, IconHelper::instance());
  EXPECT_EQ(a->parent(), QCoreApplication::instance());
  EXPECT_TRUE(a->iconFontLoaded());
  EXPECT_EQ(a->font().family(), QString("FontAwesome"));
  // The capture was opened ahead of the first instance() call above, because a message logged
  // while the font loads can be seen only if something is already listening.
  EXPECT_FALSE(testsupport::LogCapture::lines().contains("load fontawesome-webfont.ttf error"));
  QFile font(":/image/fontawesome-webfont.ttf");
  EXPECT_TRUE(font.exists());
}

TEST(IconHelper, EachWidgetKeepsItsOwnGlyphSize) {
  QLabel small, large;
  QPushButton button;
  IconHelper::instance()->setGlyph(&small, KitDefaults::closeGlyph, 9);
  IconHelper::instance()->setGlyph(&large, KitDefaults::titleIconGlyph, 20);
  IconHelper::instance()->setGlyph(&button, KitDefaults::minGlyph, 14);
  // The sizes are read after all three setGlyph calls. If the calls resized one font shared by the
  // widgets, the first two would now report 14 instead of 9 and 20.
  EXPECT_EQ(small.font().pointSize(), 9);
  EXPECT_EQ(large.font().pointSize(), 20);
  EXPECT_EQ(button.font().pointSize(), 14);
  EXPECT_EQ(small.text(), QString(QChar(0xF00D)));
  EXPECT_EQ(large.text(), QString(QChar(0xF072)));
  EXPECT_EQ(button.text(), QString(QChar(0xF068)));
  // font() merely repeats the family that was asked for. QFontInfo names the font Qt really
  // matched, so this line fails when another font is substituted.
  EXPECT_EQ(QFontInfo(large.font()).family(), QString("FontAwesome"));
}

// Counts fully opaque pixels and leaves the colour of the last one, in row order, in colour.
// Half-transparent edge pixels are skipped. With no opaque pixel colour stays untouched, so the
// caller sets it first.
int paintedPixels(const QPixmap& pix, QRgb* colour) {
  const QImage img = pix.toImage();
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) == 255) {
        ++n;
        *colour = img.pixel(x, y);
      }
  return n;
}

TEST(IconHelper, GlyphPixmapDrawsTheGlyphInItsColour) {
  const QPixmap pix = IconHelper::instance()->glyphPixmap("#FF0000", QChar(0xF00D), 16, 30, 20);
  EXPECT_EQ(pix.size(), QSize(30, 20));
  QRgb colour = 0;
  // A lower bound is used because the exact number of covered pixels depends on how the platform
  // draws the font.
  EXPECT_GT(paintedPixels(pix, &colour), 10);
  EXPECT_EQ(qRed(colour), 255);
  EXPECT_EQ(qGreen(colour), 0);
  const QImage img = pix.toImage();
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // the rest stays transparent
}

TEST(IconHelper, NavButtonsSwapPicturesOnHover) {
  QWidget bar;
  bar.setObjectName("navBar");
  QToolButton a(&bar), b(&bar);
  b.setCheckable(true);
  IconHelper* icons = IconHelper::instance();
  icons->styleNavButtons(&bar, {&a, &b}, {0xF015, 0xF013}, 12, 20, 20, "left", 3, "#029FEA", "#292F38", "#1D2025",
                         "#54626F", "#FDFDFD");
  // The first rule selects the bar by its object name, which is why the name is set before the
  // buttons are styled.
  EXPECT_TRUE(bar.styleSheet().contains("QWidget#navBar{background:#292F38;}"));
  EXPECT_TRUE(bar.styleSheet().contains("QToolButton{border-width:0px;}"));
  EXPECT_EQ(a.iconSize(), QSize(20, 20));
  // The flag picks the picture: true gives the normal one, false the dark one shown on hover.
  const QPixmap normal = icons->buttonPixmap(&a, true);
  const QPixmap dark = icons->buttonPixmap(&a, false);
  ASSERT_FALSE(normal.isNull());
  ASSERT_FALSE(dark.isNull());
  // If both pictures were equal, the hover checks below would pass without any swap taking place.
  EXPECT_NE(normal.toImage(), dark.toImage());
  EXPECT_EQ(a.icon().pixmap(20, 20).toImage(), normal.toImage());

  // sendEvent delivers at once and does not take ownership, so the icon can be read on the next
  // line and both stack events can serve again for b.
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QApplication::sendEvent(&a, &enter);
  EXPECT_EQ(a.icon().pixmap(20, 20).toImage(), dark.toImage());
  QApplication::sendEvent(&a, &leave);
  EXPECT_EQ(a.icon().pixmap(20, 20).toImage(), normal.toImage());

  // A checked button keeps its dark picture when the pointer leaves.
  b.setChecked(true);
  QApplication::sendEvent(&b, &enter);
  QApplication::sendEvent(&b, &leave);
  EXPECT_EQ(b.icon().pixmap(20, 20).toImage(), icons->buttonPixmap(&b, false).toImage());
}

TEST(IconHelper, NavButtonsNeedMatchingLists) {
  QFrame frame;
  QToolButton a(&frame), c(&frame);
  IconHelper* icons = IconHelper::instance();
  // One button against two glyphs: the call is refused as a whole and leaves neither a style sheet
  // nor a picture behind.
  icons->styleNavButtons(&frame, {&a}, {0xF015, 0xF013}, 12, 20, 20, "#1", "#2", "#3", "#4");
  EXPECT_TRUE(frame.styleSheet().isEmpty());
  EXPECT_TRUE(icons->buttonPixmap(&a, true).isNull());
  // Equal lengths are not enough, since two empty lists leave the frame unstyled as well.
  icons->styleNavButtons(&frame, {}, {}, 12, 20, 20, "#1", "#2", "#3", "#4");
  EXPECT_TRUE(frame.styleSheet().isEmpty());
  // The colours go in as normal background, hover background, normal text, hover text: #000000
  // pairs with #222222, and #111111 with #333333.
  icons->styleNavButtons(&frame, {&c}, {0xF015}, 12, 20, 20, "#000000", "#111111", "#222222", "#333333");
  EXPECT_EQ(frame.styleSheet(),
            QString("QToolButton{border-width:0px;}QToolButton{background-color:#000000;color:#222222;}"
                    "QToolButton:hover,QToolButton:pressed,QToolButton:checked{background-color:#111111;"
                    "color:#333333;}"));
  EXPECT_FALSE(icons->buttonPixmap(&c, true).isNull());
}

}  // namespace

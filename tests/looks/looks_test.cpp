// What a person sees of the windows, grabbed from real widgets on the offscreen platform with the
// program's style sheet: the finger's name over the enrolment animation, the title-less windows'
// pages shown whole, the new-version buttons' lower edge. With TESSALY_SHOT_DIR set, every grab
// is saved there as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/dialogs/configdialog.h"
#include "app/dialogs/enrolldialog.h"
#include "app/dialogs/identifytipsdialog.h"
#include "app/dialogs/newdevicedialog.h"
#include "app/kit/kitdefaults.h"
#include "app/services/fingerprintservice.h"
#include "tests/service/service_fixture.h"

namespace {

// The program's resources and style sheet on the test's QApplication.
class ProgramStyle : public ::testing::Environment {
 public:
  void SetUp() override {
    initKitResources();
    QFile css(QStringLiteral(":/qss/kit.css"));
    if (css.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
  }
};
::testing::Environment* const programStyle = ::testing::AddGlobalTestEnvironment(new ProgramStyle);

QImage grabWindow(QWidget* w, const QString& name) {
  if (!w->isVisible()) w->show();
  QApplication::processEvents();
  QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString dir = QString::fromLocal8Bit(qgetenv("TESSALY_SHOT_DIR"));
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    img.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  }
  return img;
}

int darkPixels(const QImage& img, const QRect& area) {
  int n = 0;
  const QRect r = area & img.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(img.pixel(x, y)) < 110) ++n;
  return n;
}

// Pixels of a that differ from b inside their 1-pixel edge (where a window draws its border
// around a page that has none).
int differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 1; y < a.height() - 1; ++y)
    for (int x = 1; x < a.width() - 1; ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

// The page frame of the window that lies in view.
QWidget* pageInView(QWidget* window, const QList<QWidget*>& pages) {
  for (QWidget* p : pages)
    if (window->rect().intersects(p->geometry())) return p;
  return nullptr;
}

QList<QWidget*> pagesOf(QWidget* window) {
  QList<QWidget*> out;
  for (QFrame* f : window->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
    if (f->objectName().startsWith(QLatin1String("frame"))) out << f;
  return out;
}

// Checks that the window shows the page whole: the page covers the window and the grabbed
// window equals the grabbed page, top band and bottom rows included (inside the window's edge).
void expectPageWhole(QWidget* window, const QString& pageName) {
  QWidget* page = pageInView(window, pagesOf(window));
  ASSERT_NE(page, nullptr) << pageName.toStdString();
  EXPECT_EQ(page->objectName(), pageName);
  EXPECT_EQ(page->geometry(), window->rect()) << pageName.toStdString();
  const QImage shown = grabWindow(window, window->metaObject()->className() + QLatin1Char('-') + pageName);
  const QImage alone = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(differing(shown, alone), 0) << pageName.toStdString();
}

}  // namespace

// One character drawn in the windows' font, 40 pixels high.
QImage glyph(QChar c) {
  QImage img(48, 48, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont f(QString::fromUtf8("微软雅黑"));
  f.setPixelSize(40);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(img.rect(), Qt::AlignCenter, QString(c));
  return img;
}

TEST(Looks, ChineseTextsAreDrawnWithChineseGlyphs) {
  // A character no font has is drawn as the missing-glyph box; Chinese characters must not be.
  const QImage missing = glyph(QChar(0xE000));
  const QString text = QString::fromUtf8("指纹登錄繁體");
  QList<QImage> seen;
  for (const QChar c : text) {
    const QImage g = glyph(c);
    EXPECT_GT(darkPixels(g, g.rect()), 30) << "nothing drawn for U+" << std::hex << c.unicode();
    EXPECT_NE(g, missing) << "U+" << std::hex << c.unicode() << " is drawn as a box";
    for (const QImage& other : seen) EXPECT_NE(g, other) << "U+" << std::hex << c.unicode();
    seen << g;
  }
}

TEST(Looks, EnrolmentAnimationsAreTransparentWhereTheFingersNameLies) {
  for (const char* name : {"enroll-first", "enroll-second", "enroll-third", "enroll-succ"}) {
    QImageReader reader(QStringLiteral(":/kovaImages/") + QLatin1String(name) + QStringLiteral(".gif"));
    int frames = 0;
    QImage frame;
    while (reader.read(&frame)) {
      ++frames;
      ASSERT_EQ(frame.size(), QSize(213, 147)) << name;
      ASSERT_TRUE(frame.hasAlphaChannel()) << name;
      int clear = 0, opaque = 0;
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
          const int a = qAlpha(frame.pixel(x, y));
          if (y < 14) EXPECT_EQ(a, 0) << name << " frame " << frames << " at " << x << "," << y;
          if (a == 0) ++clear;
          if (a == 255) ++opaque;
        }
      // The ground is transparent, the drawing is not.
      EXPECT_GT(clear, frame.width() * frame.height() / 2) << name;
      EXPECT_GT(opaque, 2000) << name;
    }
    EXPECT_GE(frames, 5) << name;
  }
}

TEST(Looks, TheFingersNameShowsWholeAboveTheEnrolmentAnimation) {
  EnrollDialog d;
  d.show();
  QLabel* name = d.findChild<QLabel*>(QStringLiteral("fingerName"));
  QLabel* gif = d.findChild<QLabel*>(QStringLiteral("enrollGif"));
  ASSERT_TRUE(name && gif);
  ASSERT_FALSE(name->text().isEmpty());
  ASSERT_TRUE(gif->movie());
  const QImage img = grabWindow(&d, QStringLiteral("enroll"));
  const QRect nameRect(name->mapTo(&d, QPoint(0, 0)), name->size());
  const QRect gifRect(gif->mapTo(&d, QPoint(0, 0)), gif->size());
  ASSERT_TRUE(nameRect.intersects(gifRect));
  // The name's lower half lies over the animation's top rows: its strokes are seen there.
  const QRect overlap(nameRect.left(), gifRect.top(), nameRect.width(), 8);
  EXPECT_GT(darkPixels(img, overlap), 10);
  // And its upper half above the animation too.
  EXPECT_GT(darkPixels(img, QRect(nameRect.left(), gifRect.top() - 8, nameRect.width(), 8)), 10);
}

TEST(Looks, TheNewDevicePagesFillTheirWindow) {
  testsupport::InstalledMachine m{testsupport::Install().users()};
  FingerPrintService service(m.db.get());
  NewDeviceDialog d(nullptr, &service);
  for (const char* page : {"frameInitDev", "frameInitFinished", "frameInsertOtherDev", "frameNewDev", "frameNoDev",
                           "frameUnknowDev", "frameInitFailed", "frameDevExcept", "frameDevConnected"}) {
    d.showSelf(QPoint(), QLatin1String(page));
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.size(), QSize(320, 200));
    expectPageWhole(&d, QLatin1String(page));
  }
  // The page's own colour from the row below its edge to the row above its bottom edge.
  d.showSelf(QPoint(), QStringLiteral("frameNewDev"));
  const QImage img = grabWindow(&d, QStringLiteral("newdev"));
  for (int y : {1, 5, 14, 186, 198}) EXPECT_EQ(QColor(img.pixel(30, y)), QColor(255, 212, 45)) << y;
  // The product image at (140, 10), 48 x 48, is drawn: a white disc with a dark rim.
  EXPECT_EQ(QPixmap(QStringLiteral(":/kovaImages/Velorin.png")).size(), QSize(48, 48));
  EXPECT_EQ(QColor(img.pixel(140 + 24, 10 + 4)), QColor(Qt::white));
  EXPECT_GT(darkPixels(img, QRect(140, 10, 48, 48)), 100);
  EXPECT_EQ(QColor(img.pixel(140 + 1, 10 + 1)), QColor(255, 212, 45));  // transparent corner
}

TEST(Looks, TheIdentifyTipShowsEachPageWhole) {
  testsupport::InstalledMachine m{testsupport::Install().users()};  // the tip ends this machine's screen savers only
  IdentifyTipsDialog d;
  for (const char* page : {"frameIdentify", "frameNoApp", "frameNoFp", "frameIdentifyFailed", "frameIdentify"}) {
    d.showSelf(QPoint(), QLatin1String(page));
    ASSERT_TRUE(d.isVisible());
    expectPageWhole(&d, QLatin1String(page));
  }
  AppRecord app;
  app.appName = QStringLiteral("a");
  g_identifiedApps = {app, app};
  d.showSelf(QPoint(), QStringLiteral("frameOpenApp"));
  expectPageWhole(&d, QStringLiteral("frameOpenApp"));
  g_identifiedApps.clear();
}

TEST(Looks, TheNewVersionButtonsShowTheirLowerEdge) {
  testsupport::InstalledMachine m{testsupport::Install().users()};
  ConfigDialog d;
  d.showPage(QStringLiteral("frameUpgrade2"));
  const QImage img = grabWindow(&d, QStringLiteral("config-frameUpgrade2"));
  QWidget* page = d.findChild<QWidget*>(QStringLiteral("frameUpgrade2"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->size(), QSize(541, 341));
  for (const char* name : {"goDownloadBtn", "ignoreBtn"}) {
    QPushButton* b = d.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->geometry(), QString::fromLatin1(name) == QLatin1String("ignoreBtn") ? QRect(300, 310, 161, 32)
                                                                                     : QRect(110, 310, 151, 32));
    const QPoint origin = b->mapTo(&d, QPoint(0, 0));
    const int lastShown = page->mapTo(&d, QPoint(0, page->height() - 1)).y();
    ASSERT_EQ(lastShown, origin.y() + 30);
    const int x = origin.x() + b->width() / 2;
    // The last row the page shows is the button's lower edge, as dark as its upper edge and
    // darker than the face just above it.
    const int edge = qGray(img.pixel(x, lastShown));
    const int face = qGray(img.pixel(x, lastShown - 3));
    const int top = qGray(img.pixel(x, origin.y()));
    EXPECT_LT(edge, face - 20) << name << " edge " << edge << " face " << face;
    EXPECT_LE(std::abs(edge - top), 30) << name << " edge " << edge << " top " << top;
  }
}

// The dialog base: title bar and marker title, pages shown by name, moving off screen and back,
// the self-connected signals from other threads, the waits and the language change.
#include <gtest/gtest.h>
#include <time.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "app/kit/basedialog.h"
#include "tests/kit/kit_test_util.h"

namespace {

// A dialog with three pages, as the program's dialogs keep them.
class PagedDialog : public BaseDialog {
 public:
  PagedDialog() {
    resize(600, 500);
    for (const char* name : {"frameLogin", "frameNewDev", "frameLogin"}) {
      auto* f = new QFrame(this);
      f->setObjectName(name);
      f->resize(200, 100);
      f->move(10, 10);
      frames.append(f);
    }
  }
  QWidget* page(int i) const { return frames.at(i); }
};

const QPoint kOff(-2000, -2000);

TEST(BaseDialog, TitleBarAndMarkerTitle) {
  BaseDialog d;
  EXPECT_EQ(d.objectName(), QString("KitWidget"));  // the kit's name stays
  EXPECT_EQ(d.windowTitle(), QString("_-_-_-|Tessaly|_-_-_-"));
  EXPECT_EQ(BaseDialog::markerTitle(), QString("_-_-_-|Tessaly|_-_-_-"));
  EXPECT_EQ(d.size(), QSize(480, 640));
  EXPECT_TRUE(d.iconLabel()->text().isEmpty());
  EXPECT_EQ(d.iconLabel()->minimumWidth(), 138);
  EXPECT_EQ(d.iconLabel()->maximumWidth(), 138);
  EXPECT_EQ(d.iconLabel()->styleSheet(), QString("background-image:url(:/kovaImages/title.fw.png)"));
  EXPECT_FALSE(QPixmap(":/kovaImages/title.fw.png").isNull());
  EXPECT_TRUE(d.menuButton()->isHidden());
  EXPECT_TRUE(d.minButton()->isHidden());
  EXPECT_TRUE(d.maxButton()->isHidden());
  EXPECT_FALSE(d.closeButton()->isHidden());
}

TEST(BaseDialog, ShowFrameByName) {
  PagedDialog d;
  struct Case {
    const char* name;
    int shown;  // index of the page in view, -1 for none
  } cases[] = {{"frameNewDev", 1}, {"frameLogin", 0}, {"framelogin", -1}, {"", -1}, {"frameNone", -1}};
  const QPoint centre((600 - 200) / 2, (500 - 100) / 2 + 15);
  for (const Case& c : cases) {
    d.showFrame(c.name);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d.page(i)->pos(), i == c.shown ? centre : kOff) << c.name << " page " << i;
      EXPECT_FALSE(d.page(i)->isHidden());            // pages are moved, never hidden
      EXPECT_EQ(d.page(i)->size(), QSize(200, 100));  // nor resized
    }
  }
}

TEST(BaseDialog, CentreWithOddSizesUsesIntegerDivision) {
  PagedDialog d;
  d.resize(601, 333);
  d.page(1)->resize(100, 50);
  d.centerFrame(d.page(1));
  EXPECT_EQ(d.page(1)->pos(), QPoint((601 - 100) / 2, (333 - 50) / 2 + 15));
  d.hideAllFrames();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.page(i)->pos(), kOff);
}

TEST(BaseDialog, AWindowWithoutTitleBarCentresItsPagesWithoutTheTitleShift) {
  PagedDialog d;
  d.resize(320, 200);
  d.page(1)->resize(320, 200);
  d.showFrame("frameNewDev");
  EXPECT_EQ(d.page(1)->pos(), QPoint(0, 15));  // below the title bar
  EXPECT_FALSE(d.titleBarHidden());
  d.hideTitleBar();
  EXPECT_TRUE(d.titleBarHidden());
  d.showFrame("frameNewDev");
  EXPECT_EQ(d.page(1)->geometry(), QRect(0, 0, 320, 200));  // the page fills the window
  d.page(0)->resize(200, 100);
  d.showFrame("frameLogin");
  EXPECT_EQ(d.page(0)->pos(), QPoint(60, 50));
  // Hidden by the kit, not by the window being hidden: a shown window says the same.
  d.show();
  EXPECT_TRUE(d.titleBarHidden());
}

TEST(BaseDialog, MoveHideAndBack) {
  BaseDialog d;
  d.moveBack();  // nothing remembered yet
  EXPECT_EQ(d.pos(), QPoint(0, 0));
  d.move(120, 80);
  d.moveHide();
  EXPECT_EQ(d.pos(), QPoint(-10000, -10000));
  EXPECT_EQ(d.savedPosition(), QPoint(120, 80));
  d.moveBack();
  EXPECT_EQ(d.pos(), QPoint(120, 80));
}

TEST(BaseDialog, ScreenCentreAndFixedSize) {
  BaseDialog d;
  d.resize(300, 200);
  d.moveToScreenCenter();
  const QSize desk = QGuiApplication::primaryScreen()->virtualSize();
  EXPECT_EQ(d.pos(), QPoint((desk.width() - 300) / 2, (desk.height() - 200) / 2));
  d.fixDialogSize();
  EXPECT_EQ(d.size(), QSize(859, 596));
  EXPECT_EQ(d.minimumSize(), QSize(859, 596));
  EXPECT_EQ(d.maximumSize(), QSize(859, 596));
}

TEST(BaseDialog, SignalsFromAnotherThreadAreQueuedToTheGuiThread) {
  PagedDialog d;
  d.show();
  ASSERT_TRUE(d.isVisible());
  std::atomic<bool> stillVisibleAfterEmit{false};
  std::thread worker([&] {
    emit d.s_hideDlg();
    // The emitting code goes on before the dialog reacts: nothing runs on this thread.
    stillVisibleAfterEmit = d.isVisible();
    emit d.s_showFrame("frameNewDev");
  });
  worker.join();
  EXPECT_TRUE(stillVisibleAfterEmit);
  EXPECT_TRUE(d.isVisible());  // not yet: the calls wait in the GUI thread's queue
  EXPECT_EQ(d.page(1)->pos(), QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_FALSE(d.isVisible());
  EXPECT_NE(d.page(1)->pos(), kOff);
  EXPECT_EQ(d.page(0)->pos(), kOff);

  std::thread([&] { emit d.s_showDlg(); }).join();
  QCoreApplication::processEvents();
  EXPECT_TRUE(d.isVisible());
  d.move(33, 44);
  std::thread([&] { emit d.s_moveHide(); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(d.pos(), QPoint(-10000, -10000));
  std::thread([&] { emit d.s_moveBack(); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(d.pos(), QPoint(33, 44));
  std::thread([&] { emit d.s_close(); }).join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(d.isVisible());
}

TEST(BaseDialog, SignalsOnTheGuiThreadActAtOnce) {
  PagedDialog d;
  d.show();
  emit d.s_hideDlg();
  EXPECT_FALSE(d.isVisible());
  emit d.s_showFrame("frameLogin");
  EXPECT_NE(d.page(0)->pos(), kOff);
}

TEST(BaseDialog, LanguageChangeReappliesTheFormTexts) {
  testsupport::LogCapture log;
  BaseDialog d;
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(&d, &change);
  EXPECT_EQ(d.windowTitle(), QString("Dialog"));  // the base form's title replaces the marker
  EXPECT_TRUE(testsupport::LogCapture::lines().contains("KitWidget retranslateUi"));

  // Other change events take the normal road.
  const int before = testsupport::LogCapture::lines().size();
  d.setWindowTitle("kept");
  QEvent font(QEvent::FontChange);
  QApplication::sendEvent(&d, &font);
  EXPECT_EQ(d.windowTitle(), QString("kept"));
  EXPECT_EQ(testsupport::LogCapture::lines().size(), before);
}

TEST(BaseDialog, WaitsKeepTheWindowResponsive) {
  bool fired = false;
  QTimer::singleShot(100, [&] { fired = true; });
  QElapsedTimer t;
  t.start();
  BaseDialog::delayMs(250);
  EXPECT_GE(t.elapsed(), 240);
  EXPECT_TRUE(fired);
  t.restart();
  BaseDialog::delayShort();
  EXPECT_GE(t.elapsed(), 590);
  EXPECT_LT(t.elapsed(), 2000);
}

TEST(BaseDialog, WaitOnAWorkerThreadSimplyWaits) {
  qint64 elapsed = 0;
  std::thread([&] {
    QElapsedTimer t;
    t.start();
    BaseDialog::delayMs(200);
    elapsed = t.elapsed();
  }).join();
  EXPECT_GE(elapsed, 190);
}

// The processor time the calling thread used, in milliseconds.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST(BaseDialog, WaitsDoNotSpinACore) {
  // A wait sleeps (in the event dispatcher on the GUI thread): the thread uses a small part of
  // the wait's length in processor time, where a busy wait would use all of it.
  QElapsedTimer wall;
  wall.start();
  const double guiStart = threadCpuMs();
  BaseDialog::delayMs(400);
  const double guiCpu = threadCpuMs() - guiStart;
  EXPECT_LT(guiCpu, wall.elapsed() / 2.0) << "GUI thread";

  double workerCpu = 0, workerWall = 0;
  std::thread([&] {
    QElapsedTimer t;
    t.start();
    const double start = threadCpuMs();
    BaseDialog::delayMs(400);
    workerCpu = threadCpuMs() - start;
    workerWall = t.elapsed();
  }).join();
  EXPECT_LT(workerCpu, workerWall / 2.0) << "worker thread";
}

TEST(BaseDialog, CloseButtonClosesOnce) {
  BaseDialog d;
  d.show();
  int closings = 0;
  QObject::connect(&d, &KitWidget::closing, [&] { ++closings; });
  QTest::mouseClick(d.closeButton(), Qt::LeftButton);
  EXPECT_EQ(closings, 1);
  EXPECT_FALSE(d.isVisible());
}

}  // namespace

// The windows that end the program leave the running event loop with their code, so main's
// orderly shut-down runs after exec returns; a test hook takes the place of the end.
TEST(BaseDialog, EndProgramLeavesTheRunningEventLoopWithItsCode) {
  int code = -1;
  QTimer::singleShot(0, [] { BaseDialog::endProgram(7); });
  code = QCoreApplication::exec();
  EXPECT_EQ(code, 7) << "exec returns the code: the process goes on to main's shut-down";

  std::vector<int> ended;
  BaseDialog::setExitHook([&](int c) { ended.push_back(c); });
  BaseDialog::endProgram(0);
  BaseDialog::setExitHook(nullptr);
  EXPECT_EQ(ended, std::vector<int>{0});
}

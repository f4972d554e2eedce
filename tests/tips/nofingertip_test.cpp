// The no-finger tip: its form, the slide in from the right edge, the close tick with and without
// the pointer on it, the exit with code 0, the way to the first-use guide, the autorun switch, the
// kit's close button and the language change.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <cstdlib>

#include "app/dialogs/nofingertipdialog.h"
#include "app/util/systemhelper.h"
#include "platform/registry.h"
#include "tests/support/machine_fixture.h"
#include "tests/tips/tips_test_util.h"

namespace {

// The current user's list of programs started at sign-in; the autorun entry is read back from it.
const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The screen without the space taken by task bars, so the toast is expected above a bar at the
// bottom.
QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Hands the dialog a timer event directly. It is handled before this returns, so a test can play
// the 20-second close without waiting for it.
void tick(NoFingerTipDialog& toast, int timerId) {
  QTimerEvent e(timerId);
  QApplication::sendEvent(&toast, &e);
}

class NoFingerTipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Timer ids and slide offset are static in the dialog and would carry over from one test to
    // the next, so they are reset before and after each.
    NoFingerTipDialog::resetToastState();
    // Collects the exit codes instead of letting the dialog end the test program. The hook holds
    // this fixture's address, so TearDown has to remove it.
    NoFingerTipDialog::setExitHook([this](int code) { exits_ << code; });
    // The pointer far from the toast unless a test moves it.
    QCursor::setPos(0, 0);
  }
  void TearDown() override {
    NoFingerTipDialog::setExitHook(nullptr);
    NoFingerTipDialog::setPointerTest(nullptr);
    NoFingerTipDialog::resetToastState();
  }
  template <class T>
  T* child(const char* name) {
    return toast_.findChild<T*>(name);
  }

  QList<int> exits_;
  NoFingerTipDialog toast_;
};

TEST_F(NoFingerTipTest, FormAndWaitingPlace) {
  EXPECT_EQ(toast_.objectName(), "KitWidget");
  EXPECT_EQ(toast_.windowTitle(), "Dialog");
  EXPECT_EQ(toast_.size(), QSize(420, 276));
  EXPECT_TRUE(toast_.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(toast_.windowFlags() & Qt::Tool);
  // It waits just beyond the right edge, on the bottom: with a free area of 1920x1040 that is
  // (1920, 764).
  EXPECT_EQ(toast_.pos(), QPoint(area().width(), area().height() - 276));
  EXPECT_EQ(child<QLabel>("label_2")->text(), "用指纹登录电脑和启动程序？");
  EXPECT_EQ(child<QCheckBox>("checkBox")->text(), "不再提示");
  EXPECT_FALSE(child<QCheckBox>("checkBox")->isChecked());
  EXPECT_EQ(child<QPushButton>("pushButton")->text(), "现在开启");
  EXPECT_EQ(child<QPushButton>("pushButton")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(child<QCheckBox>("checkBox")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(toast_.isVisible());
  EXPECT_EQ(NoFingerTipDialog::slideOffset(), 0);
  EXPECT_EQ(QImage(":/kovaImages/login.fw.png").size(), QSize(156, 102));
  EXPECT_EQ(QImage(":/kovaImages/opening.fw.png").size(), QSize(155, 102));
}

TEST_F(NoFingerTipTest, SlidesInFiftyPixelsATickThenStops) {
  toast_.showToast();
  ASSERT_TRUE(toast_.isVisible());
  // Kept in a local because the static id turns 0 when the slide ends, and the late tick below
  // still needs the old number.
  const int slide = NoFingerTipDialog::slideTimerId();
  ASSERT_NE(slide, 0);
  ASSERT_NE(NoFingerTipDialog::closeTimerId(), 0);
  ASSERT_NE(slide, NoFingerTipDialog::closeTimerId());
  const int W = area().width(), H = area().height();
  for (int i = 1; i <= 9; ++i) {
    tick(toast_, slide);
    // The last step is cut to the toast's width: the eighth tick gives 400, the ninth 420 and not
    // 450.
    const int offset = std::min(50 * i, 420);
    EXPECT_EQ(NoFingerTipDialog::slideOffset(), offset) << i;
    EXPECT_EQ(toast_.pos(), QPoint(W - offset, H - 276)) << i;
  }
  EXPECT_EQ(NoFingerTipDialog::slideTimerId(), 0);  // killed once fully in view
  // A tick that arrives after the timer was killed must not move the toast any further.
  tick(toast_, slide);
  EXPECT_EQ(toast_.pos(), QPoint(W - 420, H - 276));
  EXPECT_TRUE(exits_.isEmpty());
}

TEST_F(NoFingerTipTest, TimersAreSetToSlideEveryFiftyMillisecondsAndCloseAfterTwentySeconds) {
  toast_.showToast();
  // Asks Qt for the timers registered on the toast, so the intervals are checked without waiting
  // for them to run out.
  const QList<QAbstractEventDispatcher::TimerInfo> timers =
      QAbstractEventDispatcher::instance()->registeredTimers(&toast_);
  auto interval = [&](int id) {
    for (const QAbstractEventDispatcher::TimerInfo& t : timers)
      if (t.timerId == id) return t.interval;
    // No timer has this interval, so an id that is not registered fails the comparison.
    return -1;
  };
  ASSERT_NE(NoFingerTipDialog::slideTimerId(), 0);
  ASSERT_NE(NoFingerTipDialog::closeTimerId(), 0);
  EXPECT_EQ(interval(NoFingerTipDialog::slideTimerId()), 50);
  EXPECT_EQ(interval(NoFingerTipDialog::closeTimerId()), 20000);
}

TEST_F(NoFingerTipTest, RealSlideTimerBringsItIntoView) {
  toast_.showToast();
  // Nine ticks of 50 ms take about half a second; the five seconds are room for a slow machine.
  ASSERT_TRUE(tipstest::waitFor([] { return NoFingerTipDialog::slideTimerId() == 0; }, 5000));
  EXPECT_EQ(toast_.pos(), QPoint(area().width() - 420, area().height() - 276));
  EXPECT_TRUE(toast_.isVisible());
  EXPECT_TRUE(exits_.isEmpty());
}

TEST_F(NoFingerTipTest, CloseTickWithPointerElsewhereEndsTheProgram) {
  toast_.showToast();
  tick(toast_, NoFingerTipDialog::closeTimerId());
  EXPECT_FALSE(toast_.isVisible());
  // Comparing the whole list also shows that the exit was asked for just once.
  EXPECT_EQ(exits_, QList<int>{0});
  EXPECT_EQ(NoFingerTipDialog::closeTimerId(), 0);
}

TEST_F(NoFingerTipTest, PointerOnTheToastKeepsItOpenUntilTheNextTick) {
  toast_.showToast();
  // Nine ticks bring the toast fully into view; before that its centre may lie off the screen,
  // where the pointer cannot go.
  for (int i = 0; i < 9; ++i) tick(toast_, NoFingerTipDialog::slideTimerId());
  const int closeId = NoFingerTipDialog::closeTimerId();
  QCursor::setPos(toast_.frameGeometry().center());
  // Makes sure that the pointer really moved, since the rest of the test means nothing without it.
  ASSERT_EQ(QCursor::pos(), toast_.frameGeometry().center());
  tick(toast_, closeId);
  EXPECT_TRUE(toast_.isVisible());
  EXPECT_TRUE(exits_.isEmpty());
  EXPECT_EQ(NoFingerTipDialog::closeTimerId(), closeId);  // still running

  // Five pixels up and left of the frame's corner, just outside the toast; the same timer's next
  // tick then closes it.
  QCursor::setPos(toast_.frameGeometry().topLeft() - QPoint(5, 5));
  tick(toast_, closeId);
  EXPECT_FALSE(toast_.isVisible());
  EXPECT_EQ(exits_, QList<int>{0});
}

TEST_F(NoFingerTipTest, OpenNowHidesThenAsksForTheGuideAndTheTickDoesNotExit) {
  toast_.showToast();
  QSignalSpy guide(&toast_, &NoFingerTipDialog::s_showUserGuide);
  bool hiddenDuringWait = false;
  int signalsDuringWait = -1;
  // Fires while the click below is still being handled, which needs the handler to keep processing
  // events during its wait. If it never ran, the count would stay -1 and the check for 0 would
  // fail.
  QTimer::singleShot(100, &toast_, [&] {
    hiddenDuringWait = !toast_.isVisible();
    signalsDuringWait = guide.count();
  });
  QElapsedTimer t;
  t.start();
  QTest::mouseClick(child<QPushButton>("pushButton"), Qt::LeftButton);
  // The click returns only after the handler's pause, so this measures how long the signal was
  // held back.
  EXPECT_GE(t.elapsed(), 950);
  EXPECT_TRUE(hiddenDuringWait);
  EXPECT_EQ(signalsDuringWait, 0);
  EXPECT_EQ(guide.count(), 1);
  EXPECT_TRUE(toast_.toGuideChosen());

  // Once the guide was chosen, the close tick only stops its timer; an exit now would take the
  // program away from under the guide.
  tick(toast_, NoFingerTipDialog::closeTimerId());
  EXPECT_FALSE(toast_.isVisible());
  EXPECT_TRUE(exits_.isEmpty());
  EXPECT_EQ(NoFingerTipDialog::closeTimerId(), 0);
}

// The button only hides the window. The close timer runs on, and its tick still ends the program
// with 0.
TEST_F(NoFingerTipTest, CloseButtonDoesNotEndTheProgramButTheTickDoes) {
  toast_.showToast();
  QTest::mouseClick(toast_.closeButton(), Qt::LeftButton);
  EXPECT_FALSE(toast_.isVisible());
  EXPECT_TRUE(exits_.isEmpty());
  tick(toast_, NoFingerTipDialog::closeTimerId());
  EXPECT_EQ(exits_, QList<int>{0});
}

TEST_F(NoFingerTipTest, OtherTimerIdsDoNothing) {
  toast_.showToast();
  // Larger than both ids, as neither is negative, so it can match neither timer.
  const int unknown = NoFingerTipDialog::closeTimerId() + NoFingerTipDialog::slideTimerId() + 1000;
  tick(toast_, unknown);
  EXPECT_TRUE(toast_.isVisible());
  EXPECT_EQ(NoFingerTipDialog::slideOffset(), 0);
  EXPECT_TRUE(exits_.isEmpty());
}

TEST_F(NoFingerTipTest, DontRemindSwitchesTheAutorunEntry) {
  testsupport::TempMachine machine;
  ::setenv("TESSALY_USER", "tipuser", 1);
  auto runValue = [] {
    std::string v = "<missing>";
    // Remains in place when there is no entry to read, which tells a missing value from an empty
    // one.
    platform::RegistryHive::currentUser().readString(kRunKey, SystemHelper::autoRunName().toStdString(), &v);
    return v;
  };
  // The entry has to exist first, or its absence after the tick in the box would prove nothing.
  SystemHelper::instance()->setAutoRun();
  ASSERT_EQ(runValue(), SystemHelper::autoRunData().toStdString());
  toast_.showToast();

  QCheckBox* box = child<QCheckBox>("checkBox");
  // Aimed at the left end of the box, where its indicator is drawn; a click in the middle could
  // fall beside the text and do nothing.
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
  ASSERT_TRUE(box->isChecked());
  EXPECT_EQ(runValue(), "<missing>");
  EXPECT_TRUE(toast_.isVisible());

  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
  ASSERT_FALSE(box->isChecked());
  // Clearing the box writes back the same command line that setAutoRun stored at the start.
  EXPECT_EQ(runValue(), SystemHelper::autoRunData().toStdString());
  EXPECT_TRUE(toast_.isVisible());
  EXPECT_TRUE(exits_.isEmpty());
  ::unsetenv("TESSALY_USER");
}

TEST_F(NoFingerTipTest, LanguageChangeReappliesTheForm) {
  // Overwritten first, so that the right texts can only come from the language change.
  child<QLabel>("label_2")->setText("x");
  child<QPushButton>("pushButton")->setText("y");
  testsupport::LogCapture log;
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(&toast_, &change);
  EXPECT_EQ(child<QLabel>("label_2")->text(), "用指纹登录电脑和启动程序？");
  EXPECT_EQ(child<QPushButton>("pushButton")->text(), "现在开启");
  EXPECT_TRUE(log.lines().contains("KitWidget retranslateUi"));
}

TEST_F(NoFingerTipTest, TextsComeFromTheirTranslationContext) {
  tipstest::PrefixTranslator english("NoFingerTipDialog");
  ASSERT_TRUE(QCoreApplication::installTranslator(&english));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(child<QLabel>("label_2")->text(), "EN:用指纹登录电脑和启动程序？");
  EXPECT_EQ(child<QCheckBox>("checkBox")->text(), "EN:不再提示");
  EXPECT_EQ(child<QPushButton>("pushButton")->text(), "EN:现在开启");
  QCoreApplication::removeTranslator(&english);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(child<QPushButton>("pushButton")->text(), "现在开启");
}

// The default ending, in a child process: the running event loop returns 0 at the tick, and
// without an event loop the process exits with 0 at once.
TEST(NoFingerTipExit, TimeOutEndsTheEventLoopWithZero) {
  // Runs in a child process without the exit hook, so the dialog's own ending is used. The
  // zero-delay shot ticks once the loop is running; the message is required as well as code 0, so
  // a process that ended before the loop returned would fail.
  EXPECT_EXIT(
      {
        NoFingerTipDialog::resetToastState();
        NoFingerTipDialog toast;
        toast.showToast();
        QTimer::singleShot(0, &toast, [&] { tick(toast, NoFingerTipDialog::closeTimerId()); });
        const int rc = QApplication::exec();
        std::fprintf(stderr, "event loop left with %d\n", rc);
        std::exit(rc == 0 && !toast.isVisible() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "event loop left with 0");
}

TEST(NoFingerTipExit, TimeOutWithoutEventLoopExitsWithZero) {
  // Code 4 is reached only if the tick returns, so 0 shows that the tick itself ended the process.
  EXPECT_EXIT(
      {
        NoFingerTipDialog::resetToastState();
        NoFingerTipDialog toast;
        toast.showToast();
        tick(toast, NoFingerTipDialog::closeTimerId());
        std::exit(4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(NoFingerTipExit, OpenNowKeepsTheProgramRunning) {
  // The other way round: code 5 comes from the line behind the tick, so seeing it shows that the
  // tick returned.
  EXPECT_EXIT(
      {
        NoFingerTipDialog::resetToastState();
        NoFingerTipDialog toast;
        toast.showToast();
        QTest::mouseClick(toast.findChild<QPushButton*>("pushButton"), Qt::LeftButton);
        tick(toast, NoFingerTipDialog::closeTimerId());
        std::exit(5);
      },
      ::testing::ExitedWithCode(5), "");
}

}  // namespace

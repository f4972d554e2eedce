// The identify tip: its pages for each event of the identify callback, the opening page's count
// and icons, the buttons of the pages without applications and without a finger, the hand-over
// from a worker thread, the language change and the screen saver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <string>
#include <thread>

#include "app/dialogs/identifytipsdialog.h"
#include "tests/tips/tips_test_util.h"

namespace {

// Object names of the dialog's pages. shownPage sees only the pages listed here, so a page added
// to the dialog has to be added here too.
const QStringList kPages = {"frameIdentify", "frameOpenApp", "frameNoApp", "frameNoFp", "frameIdentifyFailed"};

// The icon is one solid colour, so comparing a single pixel is enough to recognise it.
AppRecord app(const QString& name, QRgb colour) {
  AppRecord r;
  r.appName = name;
  r.appPath = "C:\\Programs\\" + name + ".exe";
  r.icon = QImage(32, 32, QImage::Format_ARGB32);
  r.icon.fill(colour);
  return r;
}

// Each icon gets its own red value (0 for the first, 60 for the seventh), so that a wrong order of
// icons shows up.
QList<AppRecord> apps(int n) {
  QList<AppRecord> list;
  for (int i = 0; i < n; ++i) list << app(QStringLiteral("app%1").arg(i), qRgb(10 * i, 100, 200));
  return list;
}

class IdentifyTipTest : public ::testing::Test {
 protected:
  // The dialog and the tests exchange data through these process-wide globals, so each test starts
  // from known values, whatever the one before it left.
  void SetUp() override {
    g_identifiedApps.clear();
    g_noAppHand = 0;
    g_noAppFinger = 0;
    g_skipAppAssociate = false;
  }
  void TearDown() override { g_identifiedApps.clear(); }

  QFrame* page(const QString& name) { return tip_.findChild<QFrame*>(name); }
  QLabel* label(const QString& name) { return tip_.findChild<QLabel*>(name); }
  QPushButton* button(const QString& name) { return tip_.findChild<QPushButton*>(name); }
  // The name of the page in view (the others are moved off the dialog).
  QString shownPage() {
    // A page counts as in view when neither coordinate is negative. Two such pages give a marker
    // that equals no page name, so the comparison fails instead of passing on the first one found;
    // none gives an empty string.
    QString shown;
    for (const QString& name : kPages) {
      QFrame* f = page(name);
      if (f && f->x() >= 0 && f->y() >= 0) {
        if (!shown.isEmpty()) return "<more than one>";
        shown = name;
      }
    }
    return shown;
  }
  // Reads the layout, not the window's children, so the order is the one on screen. Items without
  // a widget, such as spacers, are skipped by the cast; a missing layout gives an empty list.
  QList<QLabel*> iconLabels() {
    QList<QLabel*> icons;
    QHBoxLayout* layout = tip_.findChild<QHBoxLayout*>("iconLayout");
    for (int i = 0; layout && i < layout->count(); ++i)
      if (auto* l = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) icons << l;
    return icons;
  }
  // Centred on the whole virtual desktop, which spans all monitors. On a single 1920x1080 screen
  // the small page (238x156) belongs at (841, 462).
  QPoint screenCentreFor(const QSize& size) {
    const QSize desk = QGuiApplication::primaryScreen()->virtualSize();
    return QPoint((desk.width() - size.width()) / 2, (desk.height() - size.height()) / 2);
  }

  IdentifyTipsDialog tip_;
};

TEST_F(IdentifyTipTest, StartsHiddenAsSmallTranslucentIdentifyPage) {
  EXPECT_FALSE(tip_.isVisible());
  EXPECT_EQ(tip_.objectName(), "KitWidget");
  EXPECT_EQ(tip_.windowTitle(), "Dialog");
  EXPECT_EQ(tip_.size(), QSize(238, 156));
  EXPECT_DOUBLE_EQ(tip_.windowOpacity(), 0.8);
  const Qt::WindowFlags want = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;
  // Masked, so that further flags on the window do not fail the test.
  EXPECT_EQ(tip_.windowFlags() & want, want);
  EXPECT_EQ(tip_.pos(), screenCentreFor(QSize(238, 156)));
  EXPECT_EQ(shownPage(), "frameIdentify");
  for (const char* name : {"LoginBtn_2", "LoginBtn_3", "regBtnLater", "regNowBtn"})
    EXPECT_EQ(button(name)->cursor().shape(), Qt::PointingHandCursor) << name;
  tip_.showSelf(QPoint(), "frameIdentify");
  EXPECT_FALSE(tip_.titleLabel()->isVisibleTo(&tip_));
  // The pictures its pages name are there.
  EXPECT_EQ(QImage(":/kovaImages/bee.fw.png").size(), QSize(37, 39));
  EXPECT_EQ(QImage(":/kovaImages/noBg.fw.png").size(), QSize(332, 499));
}

TEST_F(IdentifyTipTest, PageTexts) {
  // The "{N}" text is the form's own; it stands until an opening page is shown with at least one
  // application.
  const struct {
    const char* label;
    const char* text;
  } cases[] = {
      {"label_2", "正在识别指纹..."},
      {"openingTips", "正在打开 {N} 个软件..."},
      {"label_4", "您刚才使用的手指还没有关联应用软件！"},
      {"label_5", "提示：关联应用软件后，\n使用手指就可以直接打开手指所关联的软件哦"},
      {"label_6", "您刚才使用的手指还没有登记！"},
      {"label_7", "提示：登记手指后，\n使用手指进行更快捷便利的操作：）"},
      {"label_9", "请重试或者换一个手指"},
  };
  for (const auto& c : cases) {
    // Ends the test here, before the next line would go through a null label.
    ASSERT_NE(label(c.label), nullptr) << c.label;
    EXPECT_EQ(label(c.label)->text(), QString::fromUtf8(c.text)) << c.label;
  }
  EXPECT_EQ(button("LoginBtn_2")->text(), "马上关联");
  EXPECT_EQ(button("LoginBtn_3")->text(), "暂时不关联");
  EXPECT_EQ(button("regNowBtn")->text(), "马上登记");
  EXPECT_EQ(button("regBtnLater")->text(), "暂时不登记");
}

TEST_F(IdentifyTipTest, EachPageWithItsSizeOpacityAndPlace) {
  // With one application listed the opening page has something to show when its turn comes.
  g_identifiedApps = apps(1);
  // Run twice so that every page also follows every other kind (large after small and back).
  for (int round = 0; round < 2; ++round) {
    for (const QString& name : kPages) {
      // The point differs from the centre on purpose: the position check below shows that it does
      // not place the tip.
      tip_.showSelf(QPoint(5, 5), name);
      const bool large = name == "frameNoApp" || name == "frameNoFp";
      const QSize size = large ? QSize(332, 499) : QSize(238, 156);
      EXPECT_TRUE(tip_.isVisible()) << name.toStdString();
      EXPECT_EQ(tip_.size(), size) << name.toStdString();
      EXPECT_DOUBLE_EQ(tip_.windowOpacity(), large ? 1.0 : 0.8) << name.toStdString();
      EXPECT_EQ(tip_.pos(), screenCentreFor(size)) << name.toStdString();
      EXPECT_EQ(shownPage(), name);
    }
  }
}

TEST_F(IdentifyTipTest, EmptyNameHides) {
  tip_.showSelf(QPoint(), "frameNoFp");
  ASSERT_TRUE(tip_.isVisible());
  tip_.showSelf(QPoint(), QString());
  EXPECT_FALSE(tip_.isVisible());
  // The page stays as it was for the next showing.
  EXPECT_EQ(shownPage(), "frameNoFp");
}

TEST_F(IdentifyTipTest, OpeningPageShowsCountAndAtMostFiveIcons) {
  // Two more than fit: the text counts all seven while the layout takes the first five.
  g_identifiedApps = apps(7);
  tip_.showSelf(QPoint(), "frameOpenApp");
  EXPECT_EQ(label("openingTips")->text(), "正在打开7个软件");
  QList<QLabel*> icons = iconLabels();
  ASSERT_EQ(icons.size(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(icons[i]->pixmap(Qt::ReturnByValue).toImage().pixel(3, 3), g_identifiedApps[i].icon.pixel(3, 3)) << i;

  // Going from five icons down to two shows that a new showing replaces the old icons and does not
  // add to them.
  g_identifiedApps = apps(2);
  tip_.showSelf(QPoint(), "frameOpenApp");
  EXPECT_EQ(label("openingTips")->text(), "正在打开2个软件");
  EXPECT_EQ(iconLabels().size(), 2);
  // The earlier icons are gone from the window, not only from the layout.
  EXPECT_EQ(tip_.findChild<QWidget*>("horizontalLayoutWidget")->findChildren<QLabel*>().size(), 2);
}

TEST_F(IdentifyTipTest, AppWithoutIconGetsTheProgramIcon) {
  AppRecord bare = app("bare", qRgb(0, 0, 0));
  bare.icon = QImage();
  g_identifiedApps = {bare};
  tip_.showSelf(QPoint(), "frameOpenApp");
  QList<QLabel*> icons = iconLabels();
  ASSERT_EQ(icons.size(), 1);
  EXPECT_FALSE(icons[0]->pixmap(Qt::ReturnByValue).isNull());
}

// An empty list leaves the page's content alone. First that is the form's text with no icons;
// later, after three applications were shown, it is still their text and icons, even with another
// page shown in between.
TEST_F(IdentifyTipTest, OpeningPageWithoutAppsKeepsWhatItShowed) {
  tip_.showSelf(QPoint(), "frameOpenApp");
  EXPECT_EQ(label("openingTips")->text(), "正在打开 {N} 个软件...");
  EXPECT_TRUE(iconLabels().isEmpty());

  g_identifiedApps = apps(3);
  tip_.showSelf(QPoint(), "frameOpenApp");
  g_identifiedApps.clear();
  tip_.showSelf(QPoint(), "frameIdentify");
  tip_.showSelf(QPoint(), "frameOpenApp");
  EXPECT_EQ(shownPage(), "frameOpenApp");
  EXPECT_EQ(label("openingTips")->text(), "正在打开3个软件");
  EXPECT_EQ(iconLabels().size(), 3);
}

TEST_F(IdentifyTipTest, LanguageChangeRestoresFormTexts) {
  g_identifiedApps = apps(4);
  tip_.showSelf(QPoint(), "frameOpenApp");
  ASSERT_EQ(label("openingTips")->text(), "正在打开4个软件");
  tip_.setWindowTitle("something else");
  // Has to exist before the event is sent, or the line logged while handling it would be missed.
  testsupport::LogCapture log;
  QEvent change(QEvent::LanguageChange);
  // Sent, not posted: the dialog has handled the change when this returns, so the checks can
  // follow at once.
  QApplication::sendEvent(&tip_, &change);
  EXPECT_EQ(label("openingTips")->text(), "正在打开 {N} 个软件...");
  EXPECT_EQ(tip_.windowTitle(), "Dialog");
  EXPECT_TRUE(log.lines().contains("KitWidget retranslateUi")) << log.lines().join('|').toStdString();
}

TEST_F(IdentifyTipTest, TextsComeFromTheirTranslationContext) {
  tipstest::PrefixTranslator english("IdentifyTipsDialog");
  ASSERT_TRUE(QCoreApplication::installTranslator(&english));
  // Installing a translator posts the change event to the windows; this delivers it now, since no
  // event loop is running here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(label("label_2")->text(), "EN:正在识别指纹...");
  EXPECT_EQ(button("regNowBtn")->text(), "EN:马上登记");
  g_identifiedApps = apps(7);
  tip_.showSelf(QPoint(), "frameOpenApp");
  // The text with the number goes through the translation too, not only the form's fixed texts.
  EXPECT_EQ(label("openingTips")->text(), "EN:正在打开7个软件");
  // Taken out while the local translator still exists; the delivery that follows checks that the
  // original texts return.
  QCoreApplication::removeTranslator(&english);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(label("label_2")->text(), "正在识别指纹...");
}

TEST_F(IdentifyTipTest, TieNowAsksForTheFingersApplicationListAfterAPause) {
  g_noAppHand = 1;
  g_noAppFinger = 4;
  tip_.showSelf(QPoint(), "frameNoApp");
  QSignalSpy spy(&tip_, &IdentifyTipsDialog::s_showAppMrgDlg);
  bool hiddenBeforeSignal = false;
  // Looks at the window at the moment of the signal. Checking after the click could not tell
  // whether the tip was hidden before or after it.
  QObject::connect(&tip_, &IdentifyTipsDialog::s_showAppMrgDlg, &tip_, [&] { hiddenBeforeSignal = !tip_.isVisible(); });
  QElapsedTimer t;
  t.start();
  QTest::mouseClick(button("LoginBtn_2"), Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  // The click returns only when its handler is done, so the time measured includes the pause
  // before the signal. It is a lower bound only, which a slow machine cannot break.
  EXPECT_GE(t.elapsed(), 550);
  EXPECT_TRUE(hiddenBeforeSignal);
  // The signal carries the hand first, then the finger, as they were set in the globals above.
  EXPECT_EQ(spy[0][0].toInt(), 1);
  EXPECT_EQ(spy[0][1].toInt(), 4);
  // The callback keeps waiting: the flag stays clear.
  EXPECT_FALSE(g_skipAppAssociate.load());
}

TEST_F(IdentifyTipTest, NotNowSetsTheFlagAndHides) {
  tip_.showSelf(QPoint(), "frameNoApp");
  QSignalSpy spy(&tip_, &IdentifyTipsDialog::s_showAppMrgDlg);
  QTest::mouseClick(button("LoginBtn_3"), Qt::LeftButton);
  EXPECT_TRUE(g_skipAppAssociate.load());
  EXPECT_FALSE(tip_.isVisible());
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(IdentifyTipTest, EnrolNowAsksForTheControlCentre) {
  tip_.showSelf(QPoint(), "frameNoFp");
  QSignalSpy centre(&tip_, &IdentifyTipsDialog::s_showControlCenterDlg);
  QTest::mouseClick(button("regNowBtn"), Qt::LeftButton);
  EXPECT_FALSE(tip_.isVisible());
  EXPECT_EQ(centre.count(), 1);

  tip_.showSelf(QPoint(), "frameNoFp");
  QTest::mouseClick(button("regBtnLater"), Qt::LeftButton);
  EXPECT_FALSE(tip_.isVisible());
  // Still the one from the first button: putting enrolment off hides the tip without a signal.
  EXPECT_EQ(centre.count(), 1);
  EXPECT_FALSE(g_skipAppAssociate.load());
}

// The identify callback's side, as the control centre runs it on its worker thread: it writes the
// globals, asks for the page through a queued call, and polls the flag every 100 ms, 50 times at
// most.
TEST_F(IdentifyTipTest, WorkerHandsOverAndSeesNotNow) {
  // Stays -1 until the worker's loop has ended, so the check for 0 or more shows that a count was
  // really stored.
  std::atomic<int> polls{-1};
  std::thread worker([&] {
    g_identifiedApps = apps(6);
    // Queued, so that showSelf runs on the GUI thread, the only one that may touch widgets.
    QMetaObject::invokeMethod(&tip_, "showSelf", Qt::QueuedConnection, Q_ARG(QPoint, QPoint()),
                              Q_ARG(QString, QStringLiteral("frameOpenApp")));
    // Keeps the opening page up long enough for the GUI thread's first wait to see it before the
    // next page replaces it.
    QThread::msleep(300);
    g_noAppHand = 0;
    g_noAppFinger = 2;
    // Cleared before the page is asked for; cleared afterwards, it could wipe out a quick answer
    // from the user.
    g_skipAppAssociate = false;
    QMetaObject::invokeMethod(&tip_, "showSelf", Qt::QueuedConnection, Q_ARG(QPoint, QPoint()),
                              Q_ARG(QString, QStringLiteral("frameNoApp")));
    int i = 0;
    // At most 50 times 100 ms, five seconds. A count of 50 means that time ran out, which is why
    // the test wants less.
    for (; i < 50 && !g_skipAppAssociate; ++i) QThread::msleep(100);
    polls = i;
  });
  ASSERT_TRUE(tipstest::waitFor([&] { return tip_.isVisible() && shownPage() == "frameOpenApp"; }));
  EXPECT_EQ(label("openingTips")->text(), "正在打开6个软件");
  EXPECT_EQ(iconLabels().size(), 5);
  ASSERT_TRUE(tipstest::waitFor([&] { return shownPage() == "frameNoApp"; }));
  EXPECT_EQ(tip_.size(), QSize(332, 499));
  QTest::mouseClick(button("LoginBtn_3"), Qt::LeftButton);
  // The flag set by the click ends the worker's loop; the count is read only after the thread is
  // done.
  worker.join();
  EXPECT_GE(polls.load(), 0);
  EXPECT_LT(polls.load(), 50);
  EXPECT_FALSE(tip_.isVisible());
}

}  // namespace

// The identify callback's side of the tip: the page asked for each event, the globals written
// before the request, the start of the applications with the pause after it, and the wait for
// "暂时不关联", once with a real tip on the GUI thread and the flow on a worker thread.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "app/dialogs/identifytipflow.h"
#include "app/dialogs/identifytipsdialog.h"
#include "tests/tips/tips_test_util.h"

namespace {

QList<AppRecord> apps(int n) {
  QList<AppRecord> list;
  for (int i = 0; i < n; ++i) {
    AppRecord r;
    r.appName = QStringLiteral("app%1").arg(i);
    r.appPath = QStringLiteral("C:\\Programs\\app%1.exe").arg(i);
    r.icon = QImage(32, 32, QImage::Format_ARGB32);
    r.icon.fill(Qt::blue);
    list << r;
  }
  return list;
}

// Records every step of the flow in order.
struct Recorder {
  QStringList steps;
  int appCount = 0;
  int skipAfterPolls = -1;  // sets the flag after this many polls (-1: never)
  int polls = 0;

  IdentifyTipFlow flow() {
    IdentifyTipFlow f;
    f.request = [this](const QString& name) {
      QString step = "page:" + name;
      if (name == "frameOpenApp") step += QStringLiteral("(%1 apps)").arg(g_identifiedApps.size());
      if (name == "frameNoApp")
        step +=
            QStringLiteral("(%1,%2,%3)").arg(g_noAppHand).arg(g_noAppFinger).arg(g_skipAppAssociate ? "skip" : "wait");
      steps << step;
    };
    f.fingerApps = [this](int hand, int finger) {
      steps << QStringLiteral("apps:%1,%2").arg(hand).arg(finger);
      return apps(appCount);
    };
    f.startApps = [this](int hand, int finger) {
      steps << QStringLiteral("start:%1,%2").arg(hand).arg(finger);
      return appCount;
    };
    f.sleepMs = [this](int ms) {
      if (ms == IdentifyTipFlow::kSkipPollMs) {
        ++polls;
        if (polls == skipAfterPolls) g_skipAppAssociate = true;
        return;
      }
      steps << QStringLiteral("sleep:%1").arg(ms);
    };
    return f;
  }
};

class IdentifyTipFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_identifiedApps.clear();
    g_noAppHand = g_noAppFinger = -9;
    g_skipAppAssociate = true;
  }
  void TearDown() override { g_identifiedApps.clear(); }
};

TEST_F(IdentifyTipFlowTest, CodesAskForTheirPages) {
  const struct {
    int code;
    const char* page;
  } cases[] = {{-1, "page:frameIdentify"}, {-2, "page:frameIdentifyFailed"}, {-3, "page:"}};
  for (const auto& c : cases) {
    Recorder r;
    r.flow().onIdentifyResult(c.code, 0);
    EXPECT_EQ(r.steps, QStringList{c.page}) << c.code;
  }
  Recorder r;
  r.flow().onIdentifyResult(7, 1);  // not a hand
  EXPECT_TRUE(r.steps.isEmpty());
}

TEST_F(IdentifyTipFlowTest, FingerWithAppsOpensThemAndPausesByTheirNumber) {
  const struct {
    int n;
    int pause;
  } cases[] = {{1, 1000}, {2, 1000}, {3, 2000}, {4, 2000}, {5, 3000}, {7, 3000}};
  for (const auto& c : cases) {
    Recorder r;
    r.appCount = c.n;
    r.flow().onIdentifyResult(1, 3);
    const QStringList want = {"apps:1,3", QStringLiteral("page:frameOpenApp(%1 apps)").arg(c.n), "start:1,3",
                              QStringLiteral("sleep:%1").arg(c.pause), "page:"};
    EXPECT_EQ(r.steps, want) << c.n;
  }
  EXPECT_EQ(IdentifyTipFlow::openingPauseMs(0), 1000);
}

TEST_F(IdentifyTipFlowTest, FingerWithoutAppsOffersThemAndWaitsForNotNow) {
  Recorder r;
  r.skipAfterPolls = 3;
  r.flow().onIdentifyResult(0, 2);
  // The globals are written (and the flag cleared) before the page is asked for.
  EXPECT_EQ(r.steps, (QStringList{"apps:0,2", "page:frameNoApp(0,2,wait)"}));
  EXPECT_EQ(r.polls, 3);
  EXPECT_TRUE(g_identifiedApps.isEmpty());
}

TEST_F(IdentifyTipFlowTest, WaitForNotNowEndsAfterFiveSeconds) {
  Recorder r;
  r.flow().onIdentifyResult(1, 5);
  EXPECT_EQ(r.steps, (QStringList{"apps:1,5", "page:frameNoApp(1,5,wait)"}));
  EXPECT_EQ(r.polls, 50);
  EXPECT_FALSE(g_skipAppAssociate.load());
}

// The flow on a worker thread asks a real tip for its pages through queued calls, as the control
// centre's signal does; the user answers "暂时不关联" on the GUI thread.
TEST_F(IdentifyTipFlowTest, WorkerFlowWithRealTip) {
  IdentifyTipsDialog tip;
  IdentifyTipFlow flow;
  flow.request = [&tip](const QString& name) {
    QMetaObject::invokeMethod(&tip, "showSelf", Qt::QueuedConnection, Q_ARG(QPoint, QPoint()), Q_ARG(QString, name));
  };
  flow.fingerApps = [](int hand, int) { return apps(hand == 1 ? 3 : 0); };
  std::atomic<int> started{0};
  flow.startApps = [&started](int, int) { return started = 3; };
  std::atomic<bool> done{false};
  std::thread worker([&] {
    flow.onIdentifyResult(-1, 0);
    flow.onIdentifyResult(1, 1);  // three apps: the opening page for 2 s, then hidden
    flow.onIdentifyResult(0, 4);  // no apps: waits for the answer
    done = true;
  });
  QLabel* opening = tip.findChild<QLabel*>("openingTips");
  ASSERT_TRUE(tipstest::waitFor([&] { return tip.isVisible() && opening->text() == "正在打开3个软件"; }));
  ASSERT_TRUE(tipstest::waitFor([&] { return started == 3; }));
  ASSERT_TRUE(tipstest::waitFor([&] { return tip.isVisible() && tip.size() == QSize(332, 499); }, 6000));
  EXPECT_EQ(g_noAppHand, 0);
  EXPECT_EQ(g_noAppFinger, 4);
  QTest::mouseClick(tip.findChild<QPushButton*>("LoginBtn_3"), Qt::LeftButton);
  EXPECT_TRUE(tipstest::waitFor([&] { return done.load(); }, 1000));
  worker.join();
  EXPECT_FALSE(tip.isVisible());
}

}  // namespace

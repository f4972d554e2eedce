// The choice of the first window with the program's real windows in the test process, on an
// installed machine: which window is shown, and that an autorun start with fingers counts as
// verified already when the control centre's flash shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include <functional>

#include "app/dialogs/controlcenterdialog.h"
#include "app/dialogs/maindialog.h"
#include "app/dialogs/nofingertipdialog.h"
#include "app/dialogs/userguidedialog.h"
#include "app/main/startup.h"
#include "app/services/fingerprintservice.h"
#include "app/services/upgradechecker.h"
#include "app/shell/shellglobals.h"
#include "tests/service/service_fixture.h"

namespace {

// Records the verified flag at each Show of the watched window.
class ShowWatch : public QObject {
 public:
  std::vector<bool> verifiedAtShow;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) verifiedAtShow.push_back(g_isVerified.load());
    return false;
  }
};

struct Windows {
  MainDialog main;
  ControlCenterDialog control;
  NoFingerTipDialog tip;
  UserGuideDialog guide;
  void show(int count, bool autorun) { showFirstWindow(count, autorun, &main, &control, &tip, &guide); }
};

class FirstWindowChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_isVerified = false;
    NoFingerTipDialog::setExitHook([](int) {});
  }
  void TearDown() override {
    NoFingerTipDialog::setExitHook(nullptr);
    // As the program does before its windows go: the control centre's flash may have started
    // the daily update check, whose thread cannot end once the QApplication is gone.
    FingerPrintService::instance()->shutdown();
    UpgradeChecker::instance()->shutdown();
  }
  testsupport::InstalledMachine m_{testsupport::Install().users()};
};

TEST_F(FirstWindowChoiceTest, FingersAndAutorunFlashTheControlCentreWithTheUserVerified) {
  Windows w;
  ShowWatch watch;
  w.control.installEventFilter(&watch);
  w.show(1, true);
  ASSERT_EQ(watch.verifiedAtShow.size(), 1u) << "the control centre was shown once";
  EXPECT_TRUE(watch.verifiedAtShow[0]) << "verified before the flash";
  EXPECT_FALSE(w.control.isVisible()) << "only flashed";
  EXPECT_FALSE(w.main.isVisible());
  EXPECT_FALSE(w.tip.isVisible());
  EXPECT_FALSE(w.guide.isVisible());
  EXPECT_TRUE(g_isVerified);
}

TEST_F(FirstWindowChoiceTest, EachOtherChoiceShowsOneWindowAndVerifiesNobody) {
  struct Case {
    int count;
    bool autorun;
    std::function<QWidget*(Windows&)> shown;
  } cases[] = {
      {1, false, [](Windows& w) -> QWidget* { return &w.main; }},
      {0, true, [](Windows& w) -> QWidget* { return &w.tip; }},
      {0, false, [](Windows& w) -> QWidget* { return &w.guide; }},
  };
  for (const Case& c : cases) {
    NoFingerTipDialog::resetToastState();
    Windows w;
    w.show(c.count, c.autorun);
    QWidget* expected = c.shown(w);
    for (QWidget* window : {static_cast<QWidget*>(&w.main), static_cast<QWidget*>(&w.control),
                            static_cast<QWidget*>(&w.tip), static_cast<QWidget*>(&w.guide)})
      EXPECT_EQ(window->isVisible(), window == expected)
          << window->metaObject()->className() << " with " << c.count << " fingers, autorun " << c.autorun;
    EXPECT_FALSE(g_isVerified);
    FingerPrintService::instance()->stop();
  }
}

}  // namespace

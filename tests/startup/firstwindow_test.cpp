// The choice of the first window with the program's real windows in the test process, on an
// installed machine: which window is shown, and that an autorun start with fingers counts as
// verified already when the control centre's flash shows it. The windows built on first use
// (StartupWindows): only the first window before it shows, and a window that another one opens
// before it was built is built and opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/controlcenterdialog.h"
#include "app/dialogs/identifytipsdialog.h"
#include "app/dialogs/maindialog.h"
#include "app/dialogs/newdevicedialog.h"
#include "app/dialogs/nofingertipdialog.h"
#include "app/dialogs/userguidedialog.h"
#include "app/main/startup.h"
#include "app/services/fingerprintservice.h"
#include "app/services/upgradechecker.h"
#include "app/shell/dialogstatemgr.h"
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

// The program's way: the login window exists, every other window is built when first needed.
class StartupWindowsTest : public FirstWindowChoiceTest {
 protected:
  MainDialog main_;
  StartupWindows windows_{&main_};
};

TEST_F(StartupWindowsTest, TheFirstWindowIsTheOnlyOneBuiltBeforeItShows) {
  struct Case {
    int count;
    bool autorun;
    int built;
    std::function<QWidget*(StartupWindows&, MainDialog&)> shown;
  } cases[] = {
      {1, false, 0, [](StartupWindows&, MainDialog& m) -> QWidget* { return &m; }},
      {0, true, 1, [](StartupWindows& w, MainDialog&) -> QWidget* { return w.noFingerTip(); }},
      {0, false, 1, [](StartupWindows& w, MainDialog&) -> QWidget* { return w.userGuide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " fingers, autorun " << c.autorun);
    NoFingerTipDialog::resetToastState();
    StartupWindows windows(&main_);
    showFirstWindow(c.count, c.autorun, windows);
    EXPECT_EQ(windows.builtCount(), c.built);
    EXPECT_TRUE(c.shown(windows, main_)->isVisible());
    EXPECT_EQ(windows.builtCount(), c.built) << "only the window shown";
    main_.hide();
    FingerPrintService::instance()->stop();
  }
}

TEST_F(StartupWindowsTest, TheAutorunStartWithFingersBuildsOnlyTheControlCentre) {
  showFirstWindow(1, true, windows_);
  EXPECT_EQ(windows_.builtCount(), 1);
  EXPECT_TRUE(g_isVerified);
  EXPECT_FALSE(main_.isVisible());
}

// Each connection of the start-up that opens another window, fired before that window was built.
TEST_F(StartupWindowsTest, AWindowOpenedBeforeItWasBuiltIsBuiltAndShown) {
  struct Case {
    const char* what;
    std::function<void(StartupWindows&, MainDialog&)> fire;
    std::function<QWidget*(StartupWindows&)> opened;
  } cases[] = {
      {"login -> control centre", [](StartupWindows&, MainDialog& m) { emit m.showControlCenter(QPoint()); },
       [](StartupWindows& w) -> QWidget* { return w.controlCenter(); }},
      {"no-finger tip -> guide", [](StartupWindows& w, MainDialog&) { emit w.noFingerTip()->s_showUserGuide(); },
       [](StartupWindows& w) -> QWidget* { return w.userGuide(); }},
      {"identify tip -> control centre",
       [](StartupWindows& w, MainDialog&) { emit w.identifyTips()->s_showControlCenterDlg(); },
       [](StartupWindows& w) -> QWidget* { return w.controlCenter(); }},
      {"control centre -> identify tip",
       [](StartupWindows& w, MainDialog&) {
         emit w.controlCenter()->s_showIdentifyTips(QPoint(), QStringLiteral("frameIdentify"));
       },
       [](StartupWindows& w) -> QWidget* { return w.identifyTips(); }},
      {"guide -> login", [](StartupWindows& w, MainDialog&) { emit w.userGuide()->s_showMainDlg(QPoint(), QString()); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartupWindows windows(&main_);
    c.fire(windows, main_);
    QWidget* opened = c.opened ? c.opened(windows) : &main_;
    EXPECT_TRUE(opened->isVisible());
    EXPECT_LE(windows.builtCount(), 2) << "the sender and the window it opened";
    main_.hide();
    FingerPrintService::instance()->stop();
  }
}

// What the first frame does: every window built once, each registered with the dialog state
// manager, the control centre handed to the hook once.
TEST_F(StartupWindowsTest, BuildingAllMakesEachWindowOnceAndRegistersIt) {
  std::vector<ControlCenterDialog*> handed;
  windows_.setControlCenterHook([&](ControlCenterDialog* c) { handed.push_back(c); });
  windows_.buildAll();
  windows_.buildAll();
  EXPECT_EQ(windows_.builtCount(), 4);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], windows_.controlCenter());
  windows_.userGuide()->show();
  windows_.noFingerTip()->show();
  DialogStateMgr::instance()->hideAllDialogs();
  EXPECT_FALSE(windows_.userGuide()->isVisible()) << "registered";
  EXPECT_FALSE(windows_.noFingerTip()->isVisible()) << "registered";
  EXPECT_EQ(DialogStateMgr::instance()->restoreHiddenDialogs(), 2);
}

// The program's own start: no login window is given, so the windows build it themselves, and hand
// it to the hook (the session's registration among others) before anything can show it.
class OwnLoginWindowTest : public FirstWindowChoiceTest {
 protected:
  // Records, for every login window handed to the hook, whether it was visible then, and the
  // windows built at that moment.
  struct Handed {
    MainDialog* dialog;
    bool visible;
    int othersBuilt;
    bool newDeviceBuilt;
  };
  std::vector<Handed> handed_;
  // Each new-device dialog handed to its hook, with whether the login window was built then and
  // how many of the four others.
  struct NewDevice {
    NewDeviceDialog* dialog;
    bool loginBuilt;
    int othersBuilt;
  };
  std::vector<NewDevice> newDevices_;
  void watch(StartupWindows& windows) {
    windows.setMainDialogHook([this, &windows](MainDialog* m) {
      handed_.push_back({m, m->isVisible(), windows.builtCount(), windows.newDeviceDialogBuilt()});
    });
    windows.setNewDeviceDialogHook([this, &windows](NewDeviceDialog* d) {
      newDevices_.push_back({d, windows.mainDialogBuilt(), windows.builtCount()});
    });
  }
};

TEST_F(OwnLoginWindowTest, TheFirstWindowsRoadBuildsTheLoginWindowOnlyWhereItIsNeeded) {
  struct Case {
    int count;
    bool autorun;
    bool loginBuilt;
  } cases[] = {
      {1, false, true},   // the login window is the first window
      {1, true, true},    // the control centre's flash runs events: the login window is there
      {0, true, false},   // the no-finger tip
      {0, false, false},  // the first-use guide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " fingers, autorun " << c.autorun);
    NoFingerTipDialog::resetToastState();
    g_isVerified = false;
    handed_.clear();
    newDevices_.clear();
    StartupWindows windows;
    watch(windows);
    showFirstWindow(c.count, c.autorun, windows);
    EXPECT_EQ(windows.mainDialogBuilt(), c.loginBuilt);
    // The login window and the control centre start the module's work; the guide and the tip do
    // not, and their road builds the new-device dialog after the first frame.
    EXPECT_EQ(windows.newDeviceDialogBuilt(), c.loginBuilt);
    ASSERT_EQ(handed_.size(), c.loginBuilt ? 1u : 0u);
    if (c.loginBuilt) {
      ASSERT_EQ(newDevices_.size(), 1u);
      EXPECT_FALSE(newDevices_[0].loginBuilt) << "the new-device dialog comes before the login window";
      EXPECT_EQ(newDevices_[0].othersBuilt, 0) << "and before the control centre";
      EXPECT_FALSE(handed_[0].visible) << "handed to the hook before it was shown";
      EXPECT_EQ(handed_[0].othersBuilt, 0) << "built before the control centre";
      EXPECT_TRUE(handed_[0].newDeviceBuilt);
      EXPECT_EQ(windows.mainDialog(), handed_[0].dialog);
    }
    if (c.count > 0 && !c.autorun) EXPECT_TRUE(windows.mainDialog()->isVisible());
    newDevices_.clear();
    windows.buildAll();
    EXPECT_EQ(handed_.size(), 1u) << "built once, handed once";
    EXPECT_EQ(newDevices_.size(), c.loginBuilt ? 0u : 1u) << "the new-device dialog built once";
    EXPECT_TRUE(windows.newDeviceDialogBuilt());
    FingerPrintService::instance()->stop();
  }
}

TEST_F(OwnLoginWindowTest, EachConnectionToTheLoginWindowBuildsItFirst) {
  struct Case {
    const char* what;
    std::function<void(StartupWindows&)> fire;
  } cases[] = {
      {"guide -> login", [](StartupWindows& w) { emit w.userGuide()->s_showMainDlg(QPoint(), QString()); }},
      {"control centre's logout -> login",
       [](StartupWindows& w) { emit w.controlCenter()->s_logout(QPoint(), QStringLiteral("frameUser")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handed_.clear();
    StartupWindows windows;
    watch(windows);
    c.fire(windows);
    ASSERT_EQ(handed_.size(), 1u);
    EXPECT_FALSE(handed_[0].visible);
    EXPECT_TRUE(windows.mainDialog()->isVisible());
    FingerPrintService::instance()->stop();
  }
}

TEST_F(OwnLoginWindowTest, BuildingAllBuildsTheNewDeviceDialogAndTheLoginWindowFirstAndDeletingEndsThem) {
  StartupWindows windows;
  watch(windows);
  windows.buildAll();
  ASSERT_EQ(newDevices_.size(), 1u);
  EXPECT_FALSE(newDevices_[0].loginBuilt);
  EXPECT_EQ(newDevices_[0].othersBuilt, 0) << "the new-device dialog comes first";
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0].othersBuilt, 0) << "the login window comes before the four others";
  EXPECT_TRUE(handed_[0].newDeviceBuilt);
  EXPECT_EQ(windows.builtCount(), 4);
  QPointer<MainDialog> login = windows.mainDialog();
  QPointer<NewDeviceDialog> newDevice = windows.newDeviceDialog();
  EXPECT_EQ(newDevice.data(), newDevices_[0].dialog);
  windows.deleteWindows();
  EXPECT_TRUE(login.isNull()) << "the windows' own login window goes with them";
  EXPECT_TRUE(newDevice.isNull());
  EXPECT_FALSE(windows.mainDialogBuilt());
  EXPECT_FALSE(windows.newDeviceDialogBuilt());
}

TEST_F(OwnLoginWindowTest, AGivenLoginWindowIsNeitherHandedOnNorDeleted) {
  MainDialog given;
  {
    StartupWindows windows(&given);
    watch(windows);
    windows.buildAll();
    EXPECT_EQ(windows.mainDialog(), &given);
    EXPECT_TRUE(handed_.empty());
  }
  EXPECT_FALSE(given.isVisible()) << "still there to be used";
}

}  // namespace

// The control centre on an installed machine (enciphered database, settings file, launcher log)
// against the simulated module on USB and the process-wide fingerprint service, with real widgets
// on the offscreen platform. Modal children are handled from a timer while their loop runs.
#include "app/dialogs/controlcenterdialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/dialogs/configdialog.h"
#include "app/dialogs/enrolldialog.h"
#include "app/dialogs/identifytipflow.h"
#include "app/dialogs/identifytipsdialog.h"
#include "app/dialogs/startappadddialog.h"
#include "app/kit/kitmessagebox.h"
#include "app/kit/kovapushbutton.h"
#include "app/services/fingerprintservice.h"
#include "app/services/settingsstore.h"
#include "app/services/upgradechecker.h"
#include "app/shell/dialogstatemgr.h"
#include "app/shell/systemtray.h"
#include "app/util/appconstants.h"
#include "platform/accounts.h"
#include "platform/machinelog.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/qt_log.h"
#include "tests/support/qt_modal.h"
#include "tests/support/qt_wait.h"
#include "tests/update/http_test_server.h"

namespace {

const char* const kFingerFrames[] = {"frameFp_L_1", "frameFp_L_2", "frameFp_L_3", "frameFp_L_4", "frameFp_L_5",
                                     "frameFp_R_1", "frameFp_R_2", "frameFp_R_3", "frameFp_R_4", "frameFp_R_5"};
const char* const kWinButtons[] = {"winBtn_L_1", "winBtn_L_2", "winBtn_L_3", "winBtn_L_4", "winBtn_L_5",
                                   "winBtn_R_1", "winBtn_R_2", "winBtn_R_3", "winBtn_R_4", "winBtn_R_5"};

// Processes events until the condition holds; false on time-out.
using testsupport::readPage;

using testsupport::WhenShown;

QString boxText() {
  QLabel* l = KitMessageBox::instance()->findChild<QLabel*>("labInfo");
  return l ? l->text() : QString();
}

AppEntry entry(const QString& path) {
  AppEntry e;
  e.insert("appPath", path);
  e.insert("appName", path.section('\\', -1));
  e.insert("iconPath", "");
  e.insert("iconIndex", "0");
  e.insert("args", "");
  return e;
}

class ControlCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_.startModule());
    service_ = FingerPrintService::instance();
    // The update check does not reach out unless a test asks for it.
    SettingsStore::instance()->setLastCheckDay(QDate::currentDate().dayOfYear());
    ControlCenterDialog::identifyFlow().sleepMs = [this](int ms) {
      {
        std::lock_guard<std::mutex> guard(waitsLock_);
        waits_.push_back(ms);
      }
      QThread::msleep(static_cast<unsigned long>(ms));
    };
  }
  void TearDown() override {
    FingerPrintService::instance()->shutdown();
    UpgradeChecker::instance()->shutdown();
    ControlCenterDialog::identifyFlow().sleepMs = nullptr;
  }

  // Enrols a finger straight through the SDK and stores its template for the user.
  void enrol(const std::string& finger, const std::string& sid, int slot, int hand, int fingerNo) {
    ASSERT_TRUE(testsupport::enrolFinger(sim_, *m_.db, finger, sid, slot, hand, fingerNo));
  }

  // A program on drive C: that only ends.
  QString program(const std::string& windowsPath) {
    const std::string path = platform::linuxPath(windowsPath);
    const std::string cmd = "mkdir -p \"$(dirname '" + path + "')\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    ::chmod(path.c_str(), 0755);
    return QString::fromStdString(windowsPath);
  }
  QList<AppEntry> programs(const std::string& prefix, int n) {
    QList<AppEntry> list;
    for (int i = 1; i <= n; ++i) list << entry(program("C:\\Apps\\" + prefix + std::to_string(i) + ".sh"));
    return list;
  }

  std::vector<int> pauses() {
    std::lock_guard<std::mutex> guard(waitsLock_);
    std::vector<int> out;
    for (int ms : waits_)
      if (ms != IdentifyTipFlow::kSkipPollMs) out.push_back(ms);
    return out;
  }
  int polls() {
    std::lock_guard<std::mutex> guard(waitsLock_);
    int n = 0;
    for (int ms : waits_) n += ms == IdentifyTipFlow::kSkipPollMs;
    return n;
  }

  static KovaPushButton* fingerButton(ControlCenterDialog& d, const QString& frame) {
    return d.findChild<KovaPushButton*>("btn#" + frame);
  }
  static QAction* firstAction(KovaPushButton* b) {
    return b && b->menu() && !b->menu()->actions().isEmpty() ? b->menu()->actions().first() : nullptr;
  }
  static QPushButton* button(QWidget& d, const char* name) { return d.findChild<QPushButton*>(name); }

  // The identify tip wired to the window as the program wires it; each page it is asked to show
  // goes into pages.
  static void connectTip(ControlCenterDialog& d, IdentifyTipsDialog& tip, QStringList* pages) {
    QObject::connect(&d, &ControlCenterDialog::s_showIdentifyTips, &tip, &IdentifyTipsDialog::showSelf);
    QObject::connect(&d, &ControlCenterDialog::s_showIdentifyTips, &d,
                     [pages](QPoint, QString frame) { *pages << frame; });
    QObject::connect(&tip, &IdentifyTipsDialog::s_showAppMrgDlg, &d, &ControlCenterDialog::slot_showAppMgrDlg);
  }

  bool waitForAppIdentify(int timeoutMs = 10000) {
    return testsupport::waitUntil(
        [&] { return service_->serviceMode() == kModeAppIdentify && service_->deviceMutex().heldInProcess(); },
        timeoutMs);
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
  FingerPrintService* service_ = nullptr;
  std::mutex waitsLock_;
  std::vector<int> waits_;
};

TEST_F(ControlCenterTest, AUserWithoutFingersSeesTenUnenrolledButtonsOfferingEnrolmentOnly) {
  ControlCenterDialog d;
  EXPECT_EQ(d.windowTitle(), BaseDialog::markerTitle());
  EXPECT_EQ(d.objectName(), QString("KitWidget"));
  EXPECT_EQ(d.size(), QSize(1024, 700));
  ASSERT_EQ(d.fingerButtons().size(), 10);
  for (int i = 0; i < 10; ++i) {
    KovaPushButton* b = d.fingerButtons().at(i);
    EXPECT_EQ(b->objectName(), QString("btn#") + kFingerFrames[i]);
    EXPECT_EQ(b->parentWidget()->objectName(), QString(kFingerFrames[i]));
    EXPECT_EQ(b->text(), QString("未启用"));
    EXPECT_EQ(b->styleSheet(), g_fingerOffStyle);
    EXPECT_EQ(b->size(), QSize(66, 36));
    ASSERT_NE(b->menu(), nullptr);
    ASSERT_EQ(b->menu()->actions().size(), 1) << i;
    EXPECT_EQ(firstAction(b)->text(), QString("登记指纹"));
    EXPECT_EQ(firstAction(b)->objectName(), QString("menuRe#") + kFingerFrames[i]);
    EXPECT_EQ(b->menu()->styleSheet(), QString("font-size:12px"));
  }
  for (QPushButton* a : d.appButtons()) {
    EXPECT_EQ(a->text(), QString("未启用")) << a->objectName().toStdString();
    EXPECT_EQ(a->styleSheet(), g_appOffStyle);
  }
  // The navigation starts on the fingerprint entry.
  EXPECT_TRUE(d.findChild<QToolButton*>("btnFp")->isChecked());
  EXPECT_FALSE(d.findChild<QToolButton*>("btnCfg")->isChecked());
  EXPECT_EQ(d.findChild<QLabel*>("btnFpName")->styleSheet(), QString("color:#fff"));
  EXPECT_EQ(d.findChild<QLabel*>("btnCfgName")->styleSheet(), QString("color:#b69510"));
  for (const char* png :
       {"mainframe.fw.png", "leftHand.fw.png", "rightHand.fw.png", "fp-black.fw.png", "fp-white.fw.png",
        "cfg-balck.fw.png", "cfg-white.fw.png", "cfgFp.fw.png", "cfgFpOK.fw.png", "app.fw.png", "appOK.fw.png",
        "win.fw.png", "winOK.fw.png", "add_finigerprint.png", "delete_fingerprint.png"})
    EXPECT_FALSE(QPixmap(QString(":/kovaImages/") + png).isNull()) << png;
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "construction alone starts nothing";
}

TEST_F(ControlCenterTest, EnrollingAFingerThroughTheDialogGivesTheEnrolledLookAndTheDeleteAction) {
  ControlCenterDialog d;
  d.showSelf(QPoint(), true);
  ASSERT_TRUE(waitForAppIdentify());
  // Presses the finger whenever the dialog asks for it.
  QString asked;
  bool placed = false;
  WhenShown<EnrollDialog> presser(
      [&](EnrollDialog* dlg) {
        const QString tip = dlg->findChild<QLabel*>("enrollTip")->text();
        if (tip.endsWith("请按手指") && tip != asked && !placed) {
          asked = tip;
          placed = sim_.ok("place alice-left-index");
        } else if (tip == "请离开手指" && placed) {
          placed = !sim_.ok("lift");
        }
      },
      testsupport::Watch().everyTime());
  KovaPushButton* b = fingerButton(d, "frameFp_L_2");
  ASSERT_NE(firstAction(b), nullptr);
  firstAction(b)->trigger();  // returns when the dialog has closed
  presser.stop();

  EXPECT_EQ(b->styleSheet(), g_fingerOnStyle);
  EXPECT_EQ(b->text(), QString());
  ASSERT_NE(firstAction(b), nullptr);
  ASSERT_EQ(b->menu()->actions().size(), 1);
  EXPECT_EQ(firstAction(b)->text(), QString("删除登记"));
  EXPECT_EQ(firstAction(b)->objectName(), QString("menuDel#frameFp_L_2"));
  const Finger row = m_.db->templateOf(m_.aliceSid, 0, 2);
  EXPECT_EQ(row.fpTemp.size(), 512u);
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.aliceSlot, 0, 2)), row.fpTemp);
  EXPECT_TRUE(DialogStateMgr::instance()->otherObjectList().isEmpty());
  // Identification listens again.
  EXPECT_TRUE(waitForAppIdentify());
}

// The module goes away during an enrolment: the dialog state manager hides the windows and closes
// the dialog; afterwards the service waits for the module, with no identify worker running
// without one.
TEST_F(ControlCenterTest, AnEnrolmentClosedBecauseTheModuleWentAwayLeavesTheServiceWaitingForIt) {
  ControlCenterDialog d;
  DialogStateMgr::instance()->addDialog(&d);
  service_->setHideAllDialogsHook([] { DialogStateMgr::instance()->hideAllDialogs(); });
  d.showSelf(QPoint(), true);
  ASSERT_TRUE(waitForAppIdentify());
  bool unplugged = false;
  WhenShown<EnrollDialog> puller(
      [&](EnrollDialog* dlg) {
        if (!unplugged && dlg->findChild<QLabel*>("enrollTip")->text() == "第一次录入，请按手指")
          unplugged = sim_.ok("unplug");
      },
      testsupport::Watch().everyTime());
  KovaPushButton* b = fingerButton(d, "frameFp_L_4");
  firstAction(b)->trigger();  // returns when the state manager has closed the dialog
  puller.stop();
  ASSERT_TRUE(unplugged);
  EXPECT_FALSE(d.isVisible()) << "hidden while the module is away";
  EXPECT_EQ(b->styleSheet(), g_fingerOffStyle);
  EXPECT_TRUE(DialogStateMgr::instance()->otherObjectList().isEmpty());
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return service_->serviceMode() == kModeWaitDevice && service_->waitingForModule(); }, 10000))
      << "mode " << service_->serviceMode();
  // It stays so: nothing starts identification over the wait.
  QTest::qWait(1500);
  EXPECT_EQ(service_->serviceMode(), kModeWaitDevice);
  EXPECT_TRUE(service_->waitingForModule());
  EXPECT_FALSE(m_.db->fingerprintExists(m_.aliceSid, 0, 4));
}

TEST_F(ControlCenterTest, DeletingRemovesPageAndRowAndOffersEnrolmentAgain) {
  enrol("alice-right-middle", m_.aliceSid, m_.aliceSlot, 1, 3);
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 3);
  ControlCenterDialog d;
  d.showSelf(QPoint(), true);
  KovaPushButton* b = fingerButton(d, "frameFp_R_3");
  EXPECT_EQ(b->styleSheet(), g_fingerOnStyle);
  ASSERT_EQ(b->menu()->actions().size(), 1);
  EXPECT_EQ(firstAction(b)->text(), QString("删除登记"));

  QString shownWhileDeleting;
  QTimer::singleShot(100, [&] { shownWhileDeleting = boxText(); });
  firstAction(b)->trigger();
  EXPECT_EQ(shownWhileDeleting, QString("正在删除，请稍等..."));
  EXPECT_EQ(readPage(page), std::string());
  EXPECT_FALSE(m_.db->fingerprintExists(m_.aliceSid, 1, 3));
  EXPECT_EQ(b->styleSheet(), g_fingerOffStyle);
  EXPECT_EQ(b->text(), QString("未启用"));
  ASSERT_EQ(b->menu()->actions().size(), 1);
  EXPECT_EQ(firstAction(b)->text(), QString("登记手指"));
  EXPECT_EQ(firstAction(b)->objectName(), QString("menuRe#frameFp_R_3"));

  d.showSelf(QPoint(), true);
  ASSERT_EQ(b->menu()->actions().size(), 1);
  EXPECT_EQ(firstAction(b)->text(), QString("登记指纹"));
  EXPECT_EQ(firstAction(b)->objectName(), QString("menuRe#frameFp_R_3"));
}

TEST_F(ControlCenterTest, AFailedDeletionIsShownAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    bool pageKept;  // the module's page is deleted first, the row after it
  };
  const std::vector<Case> cases = {
      {"module", [&] { ASSERT_TRUE(sim_.ok("fail 0x0C 1 1")); }, true},
      {"database",
       [&] {
         testsupport::RawDb(m_.folder + "/data/Velorin.db")
             .db.exec(
                 "create trigger keepRows before delete on UserFingerprint begin select raise(abort, 'refused'); end;");
       },
       false},
  };
  enrol("alice-right-ring", m_.aliceSid, m_.aliceSlot, 1, 4);
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 4);
  const std::string before = readPage(page);
  ControlCenterDialog d;
  d.showSelf(QPoint(), true);
  KovaPushButton* b = fingerButton(d, "frameFp_R_4");
  for (const Case& c : cases) {
    c.breakIt();
    KitMessageBox::instance()->hide();
    firstAction(b)->trigger();
    EXPECT_TRUE(KitMessageBox::instance()->isVisible()) << c.what;
    EXPECT_TRUE(boxText().contains("删除指纹失败")) << c.what << ": " << boxText().toStdString();
    EXPECT_TRUE(m_.db->fingerprintExists(m_.aliceSid, 1, 4)) << c.what;
    EXPECT_EQ(readPage(page) == before, c.pageKept) << c.what;
    EXPECT_EQ(b->styleSheet(), g_fingerOnStyle) << c.what;
    EXPECT_EQ(b->text(), QString()) << c.what;
    ASSERT_EQ(b->menu()->actions().size(), 1);
    EXPECT_EQ(firstAction(b)->text(), QString("删除登记")) << c.what;
  }
}

TEST_F(ControlCenterTest, TheSwitchStoresZeroAndOneAndRestylesTheTenMarkers) {
  ASSERT_TRUE(m_.db->setFpLoginOn(m_.aliceSid, true));
  ControlCenterDialog d;
  QCheckBox* box = d.findChild<QCheckBox*>("FpLoginChk");
  EXPECT_TRUE(box->isChecked());
  for (const char* w : kWinButtons) EXPECT_EQ(button(d, w)->styleSheet().contains("winOK.fw.png"), true) << w;

  box->click();
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(m_.db->isFpLoginOn(m_.aliceSid));
  for (const char* w : kWinButtons) EXPECT_EQ(button(d, w)->styleSheet(), g_winOffStyle) << w;
  box->click();
  EXPECT_TRUE(m_.db->isFpLoginOn(m_.aliceSid));
  for (const char* w : kWinButtons) EXPECT_EQ(button(d, w)->styleSheet(), g_winOnStyle) << w;
  EXPECT_FALSE(m_.db->isFpLoginOn(m_.bobSid)) << "another user's switch";
  d.setWinButtonsStyle(1);  // neither checked nor unchecked
  for (const char* w : kWinButtons) EXPECT_EQ(button(d, w)->styleSheet(), g_winOnStyle) << w;
}

TEST_F(ControlCenterTest, AStoredOffShowsFromTheFirstDisplayOn) {
  ASSERT_TRUE(m_.db->setFpLoginOn(m_.aliceSid, false));
  ControlCenterDialog d;
  QCheckBox* box = d.findChild<QCheckBox*>("FpLoginChk");
  EXPECT_FALSE(box->isChecked());
  for (const char* w : kWinButtons) EXPECT_EQ(button(d, w)->styleSheet(), g_winOffStyle) << w;
  d.showSelf(QPoint(), true);
  EXPECT_FALSE(box->isChecked());
  for (const char* w : kWinButtons) EXPECT_EQ(button(d, w)->styleSheet(), g_winOffStyle) << w;
  EXPECT_FALSE(m_.db->isFpLoginOn(m_.aliceSid));
}

TEST_F(ControlCenterTest, AUserWithoutARowIsShownTheSwitchOffAndNoFailedSaveIsLogged) {
  std::string error;
  ASSERT_TRUE(platform::addAccount("carol", "carol-pw", false, {}, 0, &error)) << error;
  ::setenv("TESSALY_USER", "carol", 1);
  testsupport::LogCapture log;
  {
    ControlCenterDialog d;
    d.showSelf(QPoint(), true);
    EXPECT_FALSE(d.findChild<QCheckBox*>("FpLoginChk")->isChecked());
    for (const char* w : kWinButtons) EXPECT_EQ(button(d, w)->styleSheet(), g_winOffStyle) << w;
  }
  ::unsetenv("TESSALY_USER");
  const QStringList lines = testsupport::LogCapture::lines();
  EXPECT_TRUE(lines.filter("指纹登录开关保存失败").isEmpty()) << lines.join("|").toStdString();
}

TEST_F(ControlCenterTest, ItsLogLinesCarryTheirFileLineAndFunction) {
  ControlCenterDialog d;
  testsupport::RawDb(m_.folder + "/data/Velorin.db")
      .db.exec("create trigger keepSwitch before update on ComputerUser begin select raise(abort, 'refused'); end;");
  testsupport::LogCapture log;
  d.findChild<QCheckBox*>("FpLoginChk")->click();
  const QStringList lines = testsupport::LogCapture::placedLines().filter("指纹登录开关保存失败");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(QRegularExpression("controlcenterdialog\\.cpp:[1-9][0-9]* .*on_FpLoginChk_stateChanged.*: ")
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
}

TEST_F(ControlCenterTest, AFailedLogonSwitchWritePutsTheBoxBackWithoutStoringAgain) {
  ASSERT_TRUE(m_.db->setFpLoginOn(m_.aliceSid, true));
  ControlCenterDialog d;
  QCheckBox* box = d.findChild<QCheckBox*>("FpLoginChk");
  ASSERT_TRUE(box->isChecked());
  testsupport::RawDb(m_.folder + "/data/Velorin.db")
      .db.exec("create trigger keepSwitch before update on ComputerUser begin select raise(abort, 'refused'); end;");
  {
    testsupport::LogCapture log;
    box->click();
  }
  EXPECT_TRUE(box->isChecked()) << "the box shows a state that is not stored";
  EXPECT_TRUE(m_.db->isFpLoginOn(m_.aliceSid));
  for (const char* w : kWinButtons) EXPECT_EQ(button(d, w)->styleSheet().contains("winOK.fw.png"), true) << w;
  const QStringList lines = testsupport::LogCapture::lines();
  EXPECT_EQ(lines.filter("指纹登录开关保存失败").size(), 1) << lines.join("|").toStdString();
}

TEST_F(ControlCenterTest, AnIdentifiedFingerWithApplicationsOpensThemInOrderAndPausesByTheirNumber) {
  enrol("alice-left-index", m_.aliceSid, m_.aliceSlot, 0, 2);
  enrol("alice-right-index", m_.aliceSid, m_.aliceSlot, 1, 2);
  enrol("alice-right-middle", m_.aliceSid, m_.aliceSlot, 1, 3);
  SettingsStore* settings = SettingsStore::instance();
  settings->setFingerApps(m_.aliceSlot, 0, 2, programs("one", 1));
  settings->setFingerApps(m_.aliceSlot, 1, 2, programs("three", 3));
  settings->setFingerApps(m_.aliceSlot, 1, 3, programs("five", 5));

  IdentifyTipsDialog tip;
  ControlCenterDialog d;
  QStringList pages;
  QList<QPoint> positions;
  QObject::connect(&d, &ControlCenterDialog::s_showIdentifyTips, &tip, &IdentifyTipsDialog::showSelf);
  QObject::connect(&d, &ControlCenterDialog::s_showIdentifyTips, &d, [&](QPoint pos, QString frame) {
    pages << frame;
    positions << pos;
  });
  d.showSelf(QPoint(), true);
  EXPECT_EQ(d.findChild<QPushButton*>("appBtn_R_2")->styleSheet(), g_appOnStyle);
  QLabel* opening = tip.findChild<QLabel*>("openingTips");

  const struct {
    const char* finger;
    int apps;
  } fingers[] = {{"alice-left-index", 1}, {"alice-right-index", 3}, {"alice-right-middle", 5}};
  for (const auto& f : fingers) {
    const int from = pages.size();
    ASSERT_TRUE(testsupport::waitUntil([&] { return pages.mid(from).contains(""); }, testsupport::kWorkerWaitMs))
        << "the next attempt";
    ASSERT_TRUE(sim_.ok(std::string("place ") + f.finger));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return pages.mid(from).contains("frameOpenApp"); }, testsupport::kWorkerWaitMs))
        << f.finger;
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(opening->text(), QString("正在打开%1个软件").arg(f.apps));
    ASSERT_TRUE(sim_.ok("lift"));
    // Hidden again after the pause.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return pages.mid(pages.indexOf("frameOpenApp", from)).contains(""); }, 10000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !tip.isVisible(); }, testsupport::kWorkerWaitMs));
  }
  EXPECT_EQ(pauses(), (std::vector<int>{1000, 2000, 3000}));
  EXPECT_EQ(positions.last(), d.pos()) << "the tip is given the window's position";

  std::vector<std::string> started;
  for (const std::string& line : platform::readMachineLog("launch")) {
    const size_t at = line.find("file=");
    if (at != std::string::npos) started.push_back(line.substr(at + 5, line.find('\t', at) - at - 5));
  }
  const std::vector<std::string> expected = {"C:\\Apps\\one1.sh",   "C:\\Apps\\three1.sh", "C:\\Apps\\three2.sh",
                                             "C:\\Apps\\three3.sh", "C:\\Apps\\five1.sh",  "C:\\Apps\\five2.sh",
                                             "C:\\Apps\\five3.sh",  "C:\\Apps\\five4.sh",  "C:\\Apps\\five5.sh"};
  EXPECT_EQ(started, expected);
}

TEST_F(ControlCenterTest, AFingerWithoutApplicationsOffersTheListAndDecliningEndsTheWaitAtOnce) {
  enrol("alice-left-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  IdentifyTipsDialog tip;
  ControlCenterDialog d;
  QStringList pages;
  connectTip(d, tip, &pages);
  d.showSelf(QPoint(), true);

  // "马上关联": the finger's application list opens.
  ASSERT_TRUE(testsupport::waitUntil([&] { return pages.contains(""); }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("place alice-left-thumb"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return pages.contains("frameNoApp") && tip.isVisible(); },
                                     testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("lift"));
  EXPECT_EQ(tip.size(), QSize(332, 499));
  QString listFor;
  WhenShown<StartAppAddDialog> list([&](StartAppAddDialog* dlg) {
    listFor = dlg->findChild<QLabel*>("labelCurFinger")->text();
    dlg->close();
  });
  QTest::mouseClick(tip.findChild<QPushButton*>("LoginBtn_2"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return list.seen(); }, testsupport::kWorkerWaitMs));
  EXPECT_EQ(listFor, QString("您的左手拇指已可启动以下软件:"));
  EXPECT_EQ(d.findChild<QPushButton*>("appBtn_L_1")->styleSheet(), g_appOffStyle) << "closed without 完成";

  // "暂时不关联": the wait ends at its next poll and the next attempt starts.
  const int from = pages.size();
  ASSERT_TRUE(testsupport::waitUntil([&] { return pages.mid(from).contains(""); }, 10000));
  ASSERT_TRUE(sim_.ok("place alice-left-thumb"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return pages.mid(from).contains("frameNoApp") && tip.isVisible(); },
                                     testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("lift"));
  const int pollsBefore = polls();
  QTest::mouseClick(tip.findChild<QPushButton*>("LoginBtn_3"), Qt::LeftButton);
  EXPECT_FALSE(tip.isVisible());
  const int noApp = pages.lastIndexOf("frameNoApp");
  ASSERT_TRUE(testsupport::waitUntil([&] { return pages.mid(noApp).contains(""); }, 10000));
  EXPECT_LT(polls() - pollsBefore, IdentifyTipFlow::kSkipPollSteps) << "the wait ran its whole length";
}

TEST_F(ControlCenterTest, ANewVersionFromTheServerOpensTheSettingsOnTheNewVersionPage) {
  updatetest::TestHttpServer server;
  ASSERT_NE(server.port(), 0);
  ASSERT_TRUE(platform::RegistryHive::localMachine().writeString(
      QString::fromStdU16String(registryKeyPath()).toStdString(), updateServerValueName(), server.base()));
  server.route("/appcast/VelorinRelease_RV.php",
               {200,
                "{\"verNo\":\"20270115\",\"releaseDate\":\"2027-01-15\",\"noteUrl\":\"" + server.base() +
                    "/note.txt\",\"downloadUrl\":\"http://127.0.0.1/dl/Tessaly.exe\"}",
                0});
  server.route("/note.txt", {200, "新版本说明", 0});
  SettingsStore::instance()->setLastCheckDay(1);
  UpgradeChecker::instance()->setReportSources([] { return std::string("2026-12-31 09:00:00"); },
                                               [] { return std::string("MOD-A"); });

  ControlCenterDialog d;
  QString version, note;
  bool pageShown = false, otherPagesAway = true;
  WhenShown<ConfigDialog> settings([&](ConfigDialog* dlg) {
    version = dlg->findChild<QLabel*>("newVersionNo")->text();
    QWidget* page = dlg->findChild<QWidget*>("frameUpgrade2");
    pageShown = page->pos() == QPoint((dlg->width() - page->width() + 133) / 2, 77);
    for (const char* other : {"frameAbout", "frameAccount", "frameCfg", "frameHelp", "frameUpgrade"})
      otherPagesAway = otherPagesAway && dlg->findChild<QWidget*>(other)->x() < 0;
    dlg->close();
  });
  d.showSelf(QPoint(), true);
  ASSERT_TRUE(testsupport::waitUntil([&] { return settings.seen(); }, 20000));
  EXPECT_EQ(version, QString("20270115"));
  EXPECT_TRUE(pageShown);
  EXPECT_TRUE(otherPagesAway);
  EXPECT_EQ(SettingsStore::instance()->lastCheckDay(), QDate::currentDate().dayOfYear());
}

TEST_F(ControlCenterTest, OtherSettingsOpensTheSettingsAndReturnsToTheFingerprintEntry) {
  ControlCenterDialog d;
  d.showSelf(QPoint(), true);
  auto* btnFp = d.findChild<QToolButton*>("btnFp");
  auto* btnCfg = d.findChild<QToolButton*>("btnCfg");
  bool cfgCheckedMeanwhile = false, accountPage = false;
  WhenShown<ConfigDialog> settings([&](ConfigDialog* dlg) {
    cfgCheckedMeanwhile =
        btnCfg->isChecked() && !btnFp->isChecked() && d.findChild<QLabel*>("btnCfgName")->styleSheet() == "color:#fff";
    accountPage = dlg->findChild<QWidget*>("frameAccount")->x() >= 0;
    dlg->close();
  });
  QTest::mouseClick(btnCfg, Qt::LeftButton);
  EXPECT_TRUE(settings.seen());
  EXPECT_TRUE(cfgCheckedMeanwhile);
  EXPECT_TRUE(accountPage);
  EXPECT_TRUE(btnFp->isChecked());
  EXPECT_FALSE(btnCfg->isChecked());
  EXPECT_EQ(d.findChild<QLabel*>("btnFpName")->styleSheet(), QString("color:#fff"));
  EXPECT_EQ(d.findChild<QLabel*>("btnCfgName")->styleSheet(), QString("color:#b69510"));
  EXPECT_EQ(d.findChild<QLabel*>("btnCfgName")->text(), QString("其他设置"));
  EXPECT_TRUE(DialogStateMgr::instance()->otherObjectList().isEmpty());
}

TEST_F(ControlCenterTest, ClosingHidesTheWindowAndKeepsIdentificationRunning) {
  enrol("alice-left-ring", m_.aliceSid, m_.aliceSlot, 0, 4);
  ControlCenterDialog d;
  QStringList pages;
  QObject::connect(&d, &ControlCenterDialog::s_showIdentifyTips, &d, [&](QPoint, QString frame) { pages << frame; });
  d.showSelf(QPoint(), true);
  ASSERT_TRUE(d.isVisible());
  SystemTray::instance()->controlCenterIcon()->hide();
  QTest::mouseClick(d.findChild<QAbstractButton*>("btnMenu_Close"), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(SystemTray::instance()->controlCenterIcon()->isVisible());
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify);
  ASSERT_TRUE(testsupport::waitUntil([&] { return pages.contains(""); }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("place alice-left-ring"));
  EXPECT_TRUE(testsupport::waitUntil([&] { return pages.contains("frameNoApp"); }, testsupport::kWorkerWaitMs))
      << pages.join("|").toStdString();
  sim_.ok("lift");
}

TEST_F(ControlCenterTest, AnAutorunStartFlashesAndEndsHiddenWithTheControlCentreTrayIcon) {
  ControlCenterDialog d;
  QPoint during;
  bool visibleDuring = false, toolDuring = false;
  QTimer::singleShot(300, [&] {
    during = d.pos();
    visibleDuring = d.isVisible();
    toolDuring = d.windowFlags().testFlag(Qt::Tool);
  });
  d.showSelf(QPoint(), false);
  EXPECT_TRUE(visibleDuring);
  EXPECT_TRUE(toolDuring);
  EXPECT_EQ(during, QPoint(-10000, -10000));
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.windowFlags(), d.savedFlags());
  const QSize desk = QGuiApplication::primaryScreen()->virtualSize();
  EXPECT_EQ(d.pos(), QPoint((desk.width() - d.width()) / 2, (desk.height() - d.height()) / 2));
  EXPECT_TRUE(SystemTray::instance()->controlCenterIcon()->isVisible());
  EXPECT_FALSE(SystemTray::instance()->resumeIcon()->isVisible());
  EXPECT_EQ(service_->serviceMode(), kModeAppIdentify);
}

TEST_F(ControlCenterTest, TheSessionFilterCanFlashTheWindowByName) {
  ControlCenterDialog d;
  BaseDialog* asTheFilterHoldsIt = &d;
  bool visibleDuring = false;
  QTimer::singleShot(300, [&] { visibleDuring = d.isVisible(); });
  EXPECT_TRUE(QMetaObject::invokeMethod(asTheFilterHoldsIt, "flashShow"));
  EXPECT_TRUE(visibleDuring);
  EXPECT_FALSE(d.isVisible());
}

// The identification tips take the window's place; on a second monitor left of or above the
// primary one (or for a window wider than the screen) its coordinates are negative.
TEST_F(ControlCenterTest, TheTipsPlaceFollowsTheWindowLeftOfAndAboveTheScreensOrigin) {
  ControlCenterDialog d;
  d.show();
  for (const QPoint& p :
       {QPoint(-112, 40), QPoint(300, -25), QPoint(-1, -1), QPoint(-1920, -1080), QPoint(0, 0), QPoint(1280, 700)}) {
    d.move(p);
    EXPECT_TRUE(testsupport::waitUntil([&] { return d.tipPosition() == p; }, testsupport::kWorkerWaitMs))
        << p.x() << "," << p.y() << " gave " << d.tipPosition().x() << "," << d.tipPosition().y();
  }
}

TEST_F(ControlCenterTest, ReplacedMenuActionsBelongToTheMenuAndTheOldOnesAreFreed) {
  ControlCenterDialog d;
  KovaPushButton* b = fingerButton(d, "frameFp_L_3");
  QPointer<QAction> original = firstAction(b);
  // Enrolled elsewhere (by the first-use guide) while the window existed.
  enrol("alice-left-middle", m_.aliceSid, m_.aliceSlot, 0, 3);
  d.showSelf(QPoint(), true);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(firstAction(b), nullptr);
  EXPECT_EQ(firstAction(b)->text(), QString("删除登记"));
  EXPECT_EQ(firstAction(b)->objectName(), QString("menuRe#frameFp_L_3")) << "keeps the first action's name";
  EXPECT_EQ(firstAction(b)->parent(), b->menu());
  EXPECT_TRUE(original.isNull()) << "the replaced action was never freed";
  // Under another language the first action is replaced at every refresh: still only one lives.
  const int actionsBefore = b->menu()->findChildren<QAction*>().size();
  for (int i = 0; i < 3; ++i) {
    firstAction(b)->setText("Delete");
    d.showSelf(QPoint(), true);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(b->menu()->findChildren<QAction*>().size(), actionsBefore);
  EXPECT_EQ(b->menu()->actions().size(), 1);
}

TEST_F(ControlCenterTest, AFingerMenusFirstActionIsKeptByARefreshThatChangesNothing) {
  enrol("alice-left-middle", m_.aliceSid, m_.aliceSlot, 0, 3);
  ControlCenterDialog d;
  struct Case {
    const char* frame;
    const char* text;
  } cases[] = {{"frameFp_L_3", "删除登记"}, {"frameFp_R_2", "登记指纹"}};
  std::vector<QPointer<QAction>> before;
  for (const Case& c : cases) before.emplace_back(firstAction(fingerButton(d, c.frame)));
  d.showSelf(QPoint(), true);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (size_t i = 0; i < before.size(); ++i) {
    QAction* now = firstAction(fingerButton(d, cases[i].frame));
    EXPECT_EQ(now, before[i].data()) << cases[i].frame << ": replaced although its state is the same";
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), QString(cases[i].text));
  }
}

// Renders a finger button of the given look, with or without its menu.
QImage render(const QString& style, bool withMenu) {
  QWidget host;
  host.resize(80, 50);
  auto* b = new KovaPushButton();
  b->setParent(&host);
  b->setFixedSize(66, 36);
  b->setStyleSheet(style);
  QMenu menu;
  if (withMenu) {
    menu.addAction("x");
    b->setMenu(&menu);
  }
  host.show();
  QImage img(b->size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  b->render(&img);
  return img;
}

TEST_F(ControlCenterTest, TheFingerButtonsDrawNoMenuArrow) {
  for (const QString& style : {g_fingerOnStyle, g_fingerOffStyle})
    EXPECT_TRUE(render(style, true) == render(style, false)) << style.toStdString();
  // The same declarations with the rule nested in them, as Qt drops it: the arrow is drawn, so
  // the comparison above would see it.
  const QString nested =
      "background-image: url(:/kovaImages/cfgFp.fw.png); background-repeat: none; border:1px silid red;"
      "text-align:left; background-color: rgba(255, 255, 255, 0); QPushButton::menu-indicator{image:none;};";
  EXPECT_FALSE(render(nested, true) == render(nested, false));
}

TEST_F(ControlCenterTest, ALanguageChangeReappliesTheFormTextsAndKeepsTheMarkerTitle) {
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 0, 5, programs("little", 1));
  enrol("alice-right-middle", m_.aliceSid, m_.aliceSlot, 1, 3);
  ControlCenterDialog d;
  EXPECT_EQ(d.findChild<QPushButton*>("appBtn_L_5")->text(), QString());
  EXPECT_EQ(d.findChild<QPushButton*>("appBtn_L_4")->text(), QString("未启用"));
  {
    testsupport::LogCapture log;
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&d, &change);
  }
  const QStringList lines = testsupport::LogCapture::lines();
  EXPECT_TRUE(lines.contains("KitWidget retranslateUi")) << lines.join("|").toStdString();
  EXPECT_EQ(d.windowTitle(), BaseDialog::markerTitle());
  EXPECT_EQ(d.findChild<QLabel*>("label_3")->text(), QString("指纹启动程序："));
  EXPECT_EQ(d.findChild<QLabel*>("label_6")->text(), QString("启用指纹登录电脑"));
  // The buttons set from code keep the state they show, not the form's texts.
  EXPECT_EQ(d.findChild<QPushButton*>("appBtn_L_5")->text(), QString());
  EXPECT_EQ(d.findChild<QPushButton*>("appBtn_L_1")->text(), QString("未启用"));
  EXPECT_EQ(d.findChild<QPushButton*>("appBtn_R_1")->text(), QString("未启用"));
  EXPECT_EQ(fingerButton(d, "frameFp_R_3")->text(), QString());
  EXPECT_EQ(fingerButton(d, "frameFp_R_3")->menu()->actions().value(0)->text(), QString("删除登记"));
  EXPECT_EQ(fingerButton(d, "frameFp_L_1")->text(), QString("未启用"));
  EXPECT_EQ(fingerButton(d, "frameFp_L_1")->menu()->actions().value(0)->text(), QString("登记指纹"));
}

TEST_F(ControlCenterTest, AnApplicationButtonOpensItsFingersListAndTakesItsLookFromTheResult) {
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 1, 4, programs("ring", 2));
  ControlCenterDialog d;
  d.showSelf(QPoint(), true);
  QPushButton* app = d.findChild<QPushButton*>("appBtn_R_4");
  EXPECT_EQ(app->styleSheet(), g_appOnStyle);
  EXPECT_EQ(app->text(), QString());

  // Closed without "完成": the look stays.
  QString listFor;
  bool disabledMeanwhile = false, childOfWindow = false;
  {
    WhenShown<StartAppAddDialog> list([&](StartAppAddDialog* dlg) {
      listFor = dlg->findChild<QLabel*>("labelCurFinger")->text();
      disabledMeanwhile = !app->isEnabled();
      childOfWindow = dlg->parentWidget() == &d;
      dlg->close();
    });
    QTest::mouseClick(app, Qt::LeftButton);
    EXPECT_TRUE(list.seen());
  }
  EXPECT_EQ(listFor, QString("您的右手无名指已可启动以下软件:"));
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(childOfWindow);
  EXPECT_TRUE(app->isEnabled());
  EXPECT_EQ(app->styleSheet(), g_appOnStyle);

  // Both programs taken out, then "完成": the "未启用" look.
  {
    WhenShown<StartAppAddDialog> list([&](StartAppAddDialog* dlg) {
      while (!dlg->addedList().isEmpty()) {
        QToolButton* minus = nullptr;
        for (QToolButton* t : dlg->findChild<QWidget*>("scrollAreaAdded")->findChildren<QToolButton*>())
          if (t->objectName() == "0") minus = t;
        if (!minus) break;
        minus->click();
      }
      dlg->findChild<QPushButton*>("pushButton")->click();
    });
    QTest::mouseClick(app, Qt::LeftButton);
    EXPECT_TRUE(list.seen());
  }
  EXPECT_EQ(app->styleSheet(), g_appOffStyle);
  EXPECT_EQ(app->text(), QString("未启用"));
  EXPECT_TRUE(SettingsStore::instance()->fingerApps(m_.aliceSlot, 1, 4).isEmpty());
}

}  // namespace

namespace {

// A finger identified without programs, tied to one from the identify tip's list: the button of
// that hand and finger shows it, the other hand's same finger does not.
using TiedFinger = testsupport::SimFinger;

class ControlCenterTieTest : public ControlCenterTest, public ::testing::WithParamInterface<TiedFinger> {};

TEST_P(ControlCenterTieTest, ProgramsTiedFromTheIdentifyTipShowOnThatFingersButton) {
  const TiedFinger f = GetParam();
  // A program on alice's desktop, the list's first candidate.
  program("C:\\Tools\\calc.exe");
  std::string out;
  ASSERT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-machine"),
                                 {"shortcut", "C:\\Users\\alice\\Desktop\\Calc.lnk", "C:\\Tools\\calc.exe"}, &out),
            0)
      << out;
  enrol(f.name, m_.aliceSid, m_.aliceSlot, f.hand, f.finger);
  IdentifyTipsDialog tip;
  ControlCenterDialog d;
  QStringList pages;
  connectTip(d, tip, &pages);
  d.showSelf(QPoint(), true);
  const QString side = f.hand == 0 ? "L" : "R", mirror = f.hand == 0 ? "R" : "L";
  QPushButton* tied = d.findChild<QPushButton*>(QString("appBtn_%1_%2").arg(side).arg(f.finger));
  QPushButton* other = d.findChild<QPushButton*>(QString("appBtn_%1_%2").arg(mirror).arg(f.finger));
  ASSERT_TRUE(tied && other);
  EXPECT_EQ(tied->styleSheet(), g_appOffStyle);

  ASSERT_TRUE(testsupport::waitUntil([&] { return pages.contains(""); }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok(std::string("place ") + f.name));
  ASSERT_TRUE(testsupport::waitUntil([&] { return pages.contains("frameNoApp") && tip.isVisible(); },
                                     testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("lift"));
  QString listFor;
  WhenShown<StartAppAddDialog> list([&](StartAppAddDialog* dlg) {
    listFor = dlg->findChild<QLabel*>("labelCurFinger")->text();
    // The list comes from the scan's thread; the dialog is ended whatever happens, so that a
    // failure cannot leave it waiting.
    QFrame* candidate = nullptr;
    if (!testsupport::waitUntil([&] { return (candidate = dlg->findChild<QFrame*>("frame0_2")) != nullptr; },
                                testsupport::kWorkerWaitMs)) {
      ADD_FAILURE() << "the application list did not come";
      dlg->findChild<QPushButton*>("pushButton")->click();
      return;
    }
    for (QAbstractButton* b : candidate->findChildren<QAbstractButton*>())
      if (b->objectName() == "0") b->click();
    EXPECT_EQ(dlg->addedAppCount(), 1);
    dlg->findChild<QPushButton*>("pushButton")->click();  // 完成
  });
  QTest::mouseClick(tip.findChild<QPushButton*>("LoginBtn_2"), Qt::LeftButton);  // 马上关联
  ASSERT_TRUE(testsupport::waitUntil([&] { return list.seen(); }, testsupport::kWorkerWaitMs));
  const QString hands[] = {"左手", "右手"};
  const QString fingers[] = {"", "拇指", "食指", "中指", "无名指", "尾指"};
  EXPECT_EQ(listFor.toStdString(),
            QString("您的%1%2已可启动以下软件:").arg(hands[f.hand], fingers[f.finger]).toStdString());
  EXPECT_TRUE(testsupport::waitUntil([&] { return tied->styleSheet() == g_appOnStyle; }));
  EXPECT_EQ(other->styleSheet(), g_appOffStyle) << "the other hand's button took the programs";
  const QList<AppEntry> stored = SettingsStore::instance()->fingerApps(m_.aliceSlot, f.hand, f.finger);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].value("appPath"), QString("C:\\Tools\\calc.exe"));
  EXPECT_TRUE(SettingsStore::instance()->fingerApps(m_.aliceSlot, 1 - f.hand, f.finger).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Fingers, ControlCenterTieTest,
                         ::testing::Values(TiedFinger{0, 5, "alice-left-little"}, TiedFinger{1, 1, "alice-right-thumb"},
                                           TiedFinger{0, 2, "alice-left-index"}, TiedFinger{1, 4, "alice-right-ring"}),
                         [](const ::testing::TestParamInfo<TiedFinger>& info) {
                           return testsupport::simFingerLabel(info.param);
                         });

}  // namespace

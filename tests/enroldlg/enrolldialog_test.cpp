// The enrolment dialog against the simulated module on USB, the installed database and the
// process-wide fingerprint service, with real widgets on the offscreen platform.
#include "app/dialogs/enrolldialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/fingerowner.h"
#include "app/kit/kitmessagebox.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/qt_log.h"
#include "tests/support/qt_modal.h"
#include "tests/support/qt_wait.h"

namespace {

const QString kWaiting = "border-image: url(:/kovaImages/cfgFp26.fw.png);";
const QString kDone = "border-image: url(:/kovaImages/cfgFpOK.fw.png);";

// Processes events until the condition holds; false on time-out.
using testsupport::readPage;

using testsupport::moduleCount;

QLabel* label(QWidget* d, const char* name) { return d->findChild<QLabel*>(name); }
QString tip(QWidget* d) { return label(d, "enrollTip")->text(); }
QString mark(QWidget* d, int n) { return label(d, ("labelFp" + std::to_string(n)).c_str())->styleSheet(); }

class EnrollDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_.startModule());
    service_ = FingerPrintService::instance();
  }
  void TearDown() override { FingerPrintService::instance()->shutdown(); }

  // Enrols a finger straight through the SDK and stores its template for the user.
  std::string enrol(const std::string& finger, const std::string& sid, int slot, int hand, int fingerNo) {
    std::string tmpl;
    EXPECT_TRUE(testsupport::enrolFinger(sim_, *m_.db, finger, sid, slot, hand, fingerNo, &tmpl));
    return tmpl;
  }

  bool waitForWorkerGone(int timeoutMs = 10000) { return testsupport::waitForWorkerGone(*service_, timeoutMs); }

  // One press: waits for the press to be asked for, lays the finger on, waits for the capture, lifts.
  void press(EnrollDialog* d, const QString& asked, const std::string& finger) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return tip(d) == asked; }, testsupport::kWorkerWaitMs))
        << asked.toStdString() << " / " << tip(d).toStdString();
    ASSERT_TRUE(sim_.ok("place " + finger));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tip(d) == QString("请离开手指"); }, testsupport::kWorkerWaitMs))
        << tip(d).toStdString();
    ASSERT_TRUE(sim_.ok("lift"));
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
  FingerPrintService* service_ = nullptr;
};

TEST_F(EnrollDialogTest, TheFormBeforeAnyEnrolment) {
  EnrollDialog d;
  EXPECT_EQ(d.windowTitle(), QString("Dialog"));
  EXPECT_EQ(d.objectName(), QString("KitWidget"));
  EXPECT_EQ(d.size(), QSize(332, 475));
  EXPECT_TRUE(d.windowFlags() & Qt::Tool);
  EXPECT_EQ(tip(&d), QString("正在准备指纹仪..."));
  EXPECT_EQ(label(&d, "fingerName")->text(), QString("左手食指"));
  ASSERT_NE(d.movie(), nullptr);
  EXPECT_EQ(d.movie()->fileName(), QString(":/kovaImages/enroll-first.gif"));
  EXPECT_TRUE(d.movie()->isValid()) << "the animation resource is missing or unreadable";
  EXPECT_GT(d.movie()->frameCount(), 1);
  for (const char* png : {":/kovaImages/enrollBg.fw.png", ":/kovaImages/cfgFp26.fw.png", ":/kovaImages/cfgFpOK.fw.png"})
    EXPECT_FALSE(QPixmap(png).isNull()) << png;
  for (const char* gif :
       {":/kovaImages/enroll-second.gif", ":/kovaImages/enroll-third.gif", ":/kovaImages/enroll-succ.gif"}) {
    QMovie movie(gif);
    EXPECT_TRUE(movie.isValid()) << gif;
  }
  // Codes that are no step change nothing.
  d.slot_switchEnrollingImage(77, 3);
  d.slot_switchEnrollingImage(KOVA_EVENT_CAPTURED + 1, -1);
  EXPECT_EQ(tip(&d), QString("正在准备指纹仪..."));
  EXPECT_FALSE(d.enrollStarted());
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "construction alone starts nothing";
}

TEST_F(EnrollDialogTest, ACompleteEnrolmentShowsEachPressAndStoresTheTemplate) {
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 2);
  EnrollDialog d;
  d.show();
  d.setFinger(1, 2);
  EXPECT_EQ(label(&d, "fingerName")->text(), QString("右手食指"));
  EXPECT_EQ(service_->curEnrollingId(), page);

  press(&d, "第一次录入，请按手指", "alice-right-index");
  EXPECT_TRUE(d.enrollStarted());
  EXPECT_EQ(mark(&d, 1), kWaiting);
  EXPECT_EQ(mark(&d, 2), kWaiting);
  EXPECT_EQ(mark(&d, 3), kWaiting);
  EXPECT_EQ(d.movie()->fileName(), QString(":/kovaImages/enroll-first.gif"));

  press(&d, "第二次录入，请按手指", "alice-right-index");
  EXPECT_EQ(mark(&d, 1), kDone);
  EXPECT_EQ(mark(&d, 2), kWaiting);
  EXPECT_EQ(mark(&d, 3), kWaiting);
  EXPECT_EQ(d.movie()->fileName(), QString(":/kovaImages/enroll-second.gif"));

  press(&d, "第三次录入，请按手指", "alice-right-index");
  EXPECT_EQ(mark(&d, 1), kDone);
  EXPECT_EQ(mark(&d, 2), kDone);
  EXPECT_EQ(mark(&d, 3), kWaiting);
  EXPECT_EQ(d.movie()->fileName(), QString(":/kovaImages/enroll-third.gif"));

  ASSERT_TRUE(testsupport::waitUntil([&] { return tip(&d) == QString("指纹注册成功！"); }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  EXPECT_EQ(mark(&d, 3), kDone);
  EXPECT_EQ(d.movie()->fileName(), QString(":/kovaImages/enroll-succ.gif"));
  // Stored first, then accepted.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !d.isVisible(); }, testsupport::kWorkerWaitMs));
  EXPECT_EQ(d.result(), QDialog::Accepted);
  ASSERT_TRUE(waitForWorkerGone());

  Finger stored = m_.db->templateOf(m_.aliceSid, 1, 2);
  EXPECT_EQ(stored.fpTemp.size(), 512u);
  EXPECT_EQ(readPage(page), stored.fpTemp);
  EXPECT_EQ(moduleCount(), 1);
  EXPECT_EQ(m_.db->fingerprintCount(), 1);
}

// The duplicate box names the page's owner: the account bytes are the machine's ANSI code page
// (936 here), not UTF-8.
TEST_F(EnrollDialogTest, TheOwnerOfAPageIsReadInTheMachinesCodePage) {
  NewUserRecord row;
  row.sid = "S-1-5-21-1-2-3-1099";
  row.account = "\xD5\xC5\xC8\xFD";  // 张三 in GBK
  row.createdOn = "2026-12-31 09:00:00";
  ASSERT_TRUE(m_.db->insertUser(row));
  const int slot = m_.db->userBySid(row.sid).userIndex;
  struct Case {
    int slot, hand, finger;
    QString account, fingerName;
  } cases[] = {
      {slot, 1, 5, "张三", "右手尾指"},
      {slot, 0, 1, "张三", "左手拇指"},
      {m_.bobSlot, 0, 3, "bob", "左手中指"},
  };
  for (const Case& c : cases) {
    const FingerOwner owner = fingerOwnerOf(FingerPrintService::templateIdOf(c.slot, c.hand, c.finger));
    EXPECT_EQ(owner.account, c.account) << c.slot;
    EXPECT_EQ(owner.fingerName, c.fingerName) << c.hand << c.finger;
  }
}

TEST_F(EnrollDialogTest, AFingerAlreadyEnrolledIsReportedWithItsAccountAndPlace) {
  enrol("bob-thumb", m_.bobSid, m_.bobSlot, 0, 1);
  EnrollDialog d;
  d.show();
  d.setFinger(0, 3);

  // The box is modal: read it and confirm it from a timer while its loop runs.
  QString boxText;
  int boxSeconds = -1;
  testsupport::WhenShown<KitMessageBox> watch(
      [&](KitMessageBox* box) {
        for (QLabel* l : box->findChildren<QLabel*>())
          if (l->text().contains("不能重复登记")) boxText = l->text();
        boxSeconds = box->closeSeconds();
        testsupport::clickButton(box, "btnOk");
      },
      testsupport::Watch().everyTime());

  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("place bob-thumb"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !boxText.isEmpty(); }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  EXPECT_EQ(boxText, QString("该指纹已登记在账号bob的左手拇指，不能重复登记。"));
  EXPECT_EQ(boxSeconds, 10);
  ASSERT_TRUE(sim_.ok("lift"));
  // The enrolment starts over at the first press, and the dialog follows it.
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return !KitMessageBox::instance()->isVisible(); }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs))
      << tip(&d).toStdString();
  EXPECT_TRUE(d.isVisible());

  d.close();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(m_.db->templateOf(m_.aliceSid, 0, 3).handNo, -1) << "nothing stored for the duplicate";
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(m_.aliceSlot, 0, 3)), std::string());
  EXPECT_EQ(moduleCount(), 1);
}

TEST_F(EnrollDialogTest, ClosingMidwayCancelsAndLeavesTheEarlierTemplate) {
  const std::string before = enrol("alice-middle", m_.aliceSid, m_.aliceSlot, 1, 3);
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 1, 3);
  EnrollDialog d;
  d.show();
  d.setFinger(1, 3);
  press(&d, "第一次录入，请按手指", "another-middle");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第二次录入，请按手指"); }, testsupport::kWorkerWaitMs));

  // The exit tip shows while the dialog waits, then the enrolment is cancelled.
  QString exitTip;
  bool tipHidden = false;
  QTimer::singleShot(300, [&] {
    exitTip = label(&d, "enrollTip_2")->text();
    tipHidden = label(&d, "enrollTip")->isHidden();
  });
  QElapsedTimer t;
  t.start();
  // The title bar's close button, as the user closes it.
  QAbstractButton* closeButton = d.findChild<QAbstractButton*>("btnMenu_Close");
  ASSERT_NE(closeButton, nullptr);
  closeButton->click();
  // The waits go by the time of day, the timer by the monotonic clock: a little slack.
  EXPECT_GE(t.elapsed(), 950);
  EXPECT_LT(t.elapsed(), 4000) << "after the first press was asked for, the short wait";
  EXPECT_EQ(exitTip, QString("正在退出登记，请稍等..."));
  EXPECT_TRUE(tipHidden);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);

  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(readPage(page), before) << "the module lost the template the database holds";
  EXPECT_EQ(m_.db->templateOf(m_.aliceSid, 1, 3).fpTemp, before);
  EXPECT_EQ(m_.db->fingerprintCount(), 1);
  EXPECT_EQ(moduleCount(), 1);
}

TEST_F(EnrollDialogTest, ClosingBeforeTheFirstPressWasAskedForWaitsLonger) {
  // Without a module the worker never asks for a press.
  ASSERT_TRUE(sim_.ok("unplug"));
  EnrollDialog d;
  d.show();
  d.setFinger(0, 2);
  EXPECT_EQ(service_->serviceMode(), kModeEnroll);
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(d.close());
  EXPECT_GE(t.elapsed(), 4950);
  EXPECT_FALSE(d.enrollStarted());
  ASSERT_TRUE(waitForWorkerGone());
  EXPECT_EQ(m_.db->fingerprintCount(), 0);
}

TEST_F(EnrollDialogTest, ADialogDestroyedMidwayStopsItsWorkerAndStoresNothing) {
  const int page = FingerPrintService::templateIdOf(m_.aliceSlot, 0, 4);
  {
    EnrollDialog d;
    d.show();
    d.setFinger(0, 4);
    press(&d, "第一次录入，请按手指", "alice-ring");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return tip(&d) == QString("第二次录入，请按手指"); }, testsupport::kWorkerWaitMs));
    // Ended without its close (as by Escape), then destroyed.
    d.reject();
  }
  // The worker does not wait on for the second press of a dialog that is gone.
  ASSERT_TRUE(waitForWorkerGone(5000)) << "the enrol worker outlived its dialog";
  ASSERT_TRUE(sim_.ok("place alice-ring"));
  // A late event finds no dialog: nothing is saved.
  EnrollDialog::onEnrollEvent(KOVA_EVENT_STORED, -1);
  sim_.ok("lift");
  EXPECT_EQ(readPage(page), std::string());
  EXPECT_EQ(m_.db->fingerprintCount(), 0);
  EXPECT_EQ(moduleCount(), 0);
}

TEST_F(EnrollDialogTest, ALanguageChangeKeepsTheFingerAndLogsIt) {
  EnrollDialog d;
  d.show();
  d.setFinger(0, 5);
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return tip(&d) == QString("第一次录入，请按手指"); }, testsupport::kWorkerWaitMs));
  {
    testsupport::LogCapture log;
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&d, &change);
  }
  const QStringList lines = testsupport::LogCapture::lines();
  EXPECT_TRUE(lines.contains("KitWidget retranslateUi")) << lines.join("|").toStdString();
  EXPECT_EQ(d.windowTitle(), QString("Dialog"));
  EXPECT_EQ(label(&d, "fingerName")->text(), QString("左手尾指"));
  EXPECT_EQ(label(&d, "label_3")->text(), QString("注意：请确保手指和指纹采集器表面干净"));
  d.close();
  ASSERT_TRUE(waitForWorkerGone());
}

TEST_F(EnrollDialogTest, AUserWithoutARowStartsNoEnrolment) {
  std::string error;
  ASSERT_TRUE(platform::addAccount("carol", "carol-pw", false, {}, 0, &error)) << error;
  ::setenv("TESSALY_USER", "carol", 1);
  EnrollDialog d;
  d.setFinger(1, 1);
  EXPECT_EQ(label(&d, "fingerName")->text(), QString("右手拇指"));
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "slot 0 is another user's";
  EXPECT_EQ(readPage(FingerPrintService::templateIdOf(0, 1, 1)), std::string());
}

}  // namespace

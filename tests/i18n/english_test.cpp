// With English loaded before any window is made, every window of the program, its pages, boxes,
// menus and tips show no Chinese, also the texts the code sets later: after a wrong password, a
// finger identified, the pages switched, an enrolment's presses, a login. Real widgets on the
// offscreen platform, an installed machine and the simulated module.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>
#include <thread>

#include "app/dialogs/configdialog.h"
#include "app/dialogs/controlcenterdialog.h"
#include "app/dialogs/enrolldialog.h"
#include "app/dialogs/identifytipsdialog.h"
#include "app/dialogs/maindialog.h"
#include "app/dialogs/newdevicedialog.h"
#include "app/dialogs/nofingertipdialog.h"
#include "app/dialogs/startappadddialog.h"
#include "app/dialogs/userguidedialog.h"
#include "app/kit/kitinputbox.h"
#include "app/kit/kitmessagebox.h"
#include "app/resources/resources.h"
#include "app/services/fingerprintservice.h"
#include "app/services/multilangbo.h"
#include "app/services/settingsstore.h"
#include "app/services/upgradechecker.h"
#include "app/shell/shellglobals.h"
#include "app/shell/systemtray.h"
#include "tests/service/service_fixture.h"
#include "tests/support/qt_modal.h"
#include "tests/support/qt_wait.h"

namespace {

// Han characters, CJK punctuation and full-width forms.
bool hasChinese(const QString& s) {
  for (const QChar c : s) {
    const ushort u = c.unicode();
    if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
  }
  return false;
}

// Every text of a window's parts that are not hidden that a person can see or point at: its title, labels, buttons,
// line edits and their placeholders, boxes' items, group titles, tool tips and menu actions.
QStringList chineseIn(QWidget* window) {
  QStringList found;
  const QString win = QString::fromLatin1(window->metaObject()->className());
  auto check = [&](const QString& where, const QString& text) {
    if (hasChinese(text)) found << where + QStringLiteral(": ") + text;
  };
  auto checkActions = [&](const QString& where, const QList<QAction*>& actions) {
    for (QAction* a : actions) {
      check(where + QLatin1Char('/') + a->objectName(), a->text());
      check(where + QLatin1Char('/') + a->objectName() + QStringLiteral(":tip"),
            a->toolTip() == a->text().remove(QLatin1Char('&')) ? QString() : a->toolTip());
    }
  };
  check(win + QStringLiteral(":title"), window->windowTitle());
  check(win + QStringLiteral(":tooltip"), window->toolTip());
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // A hidden part is not seen (the kit's style menu on its hidden menu button); a page placed
    // off the window is, once it is placed in.
    if (!w->isVisibleTo(window)) continue;
    const QString key = win + QLatin1Char('/') + w->objectName();
    if (auto* l = qobject_cast<QLabel*>(w)) check(key, l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) check(key, b->text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      check(key + QStringLiteral(":placeholder"), e->placeholderText());
      if (e->echoMode() == QLineEdit::Normal) check(key, e->text());
    }
    // The language box names each language in itself.
    if (auto* c = qobject_cast<QComboBox*>(w); c && w->objectName() != QLatin1String("cboxMultiLang"))
      for (int i = 0; i < c->count(); ++i) check(key + QStringLiteral(":item"), c->itemText(i));
    if (auto* g = qobject_cast<QGroupBox*>(w)) check(key, g->title());
    check(key + QStringLiteral(":tooltip"), w->toolTip());
    checkActions(key, w->actions());
    if (auto* b = qobject_cast<QPushButton*>(w))
      if (b->menu()) checkActions(key + QStringLiteral(":menu"), b->menu()->actions());
  }
  return found;
}

class EnglishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initTessalyResources();
    g_isVerified = false;
    SettingsStore::instance()->setLang(QStringLiteral(":/lang/I18n_en.qm"));
    MultiLangBO::instance()->loadLanguage();
    // The update check does not reach out.
    SettingsStore::instance()->setLastCheckDay(QDate::currentDate().dayOfYear());
    ASSERT_TRUE(m_.startModule());
    service_ = FingerPrintService::instance();
    MainDialog::setExitHook([](int) {});
    UserGuideDialog::setExitHook([](int) {});
    NewDeviceDialog::setTrayHook([] {});
  }
  void TearDown() override {
    sim_.ok("lift");
    MainDialog::setExitHook(nullptr);
    UserGuideDialog::setExitHook({});
    NewDeviceDialog::setTrayHook({});
    service_->shutdown();
    UpgradeChecker::instance()->shutdown();
    KitMessageBox::instance()->hide();
    KitInputBox::instance()->hide();
  }

  // Looks at the window (and every other window on view) at a step of the flow.
  void look(QWidget* window, const char* step) {
    QApplication::processEvents();
    QStringList found = chineseIn(window);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != window && top->isVisible()) found << chineseIn(top);
    for (const QString& f : found) ADD_FAILURE() << step << ": " << f.toStdString();
  }

  static QString en(const char* context, const char* source) { return QCoreApplication::translate(context, source); }

  // Three presses of finger, the label's text looked at for each step, as the enrolment asks.
  void enrolWhileLooking(QWidget* window, QLabel* tip, const char* context, const std::string& finger) {
    const char* asks[] = {"第一次录入，请按手指", "第二次录入，请按手指", "第三次录入，请按手指"};
    for (const char* ask : asks) {
      ASSERT_TRUE(testsupport::waitUntil([&] { return tip->text() == en(context, ask); }, testsupport::kWorkerWaitMs))
          << tip->text().toStdString();
      look(window, ask);
      ASSERT_TRUE(sim_.ok("place " + finger));
      ASSERT_TRUE(
          testsupport::waitUntil([&] { return tip->text() == en(context, "请离开手指"); }, testsupport::kWorkerWaitMs))
          << tip->text().toStdString();
      look(window, "lift the finger");
      ASSERT_TRUE(sim_.ok("lift"));
    }
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
  FingerPrintService* service_ = nullptr;
};

TEST_F(EnglishTest, TheLoginWindowAndTheControlCentreAfterAFingerLogin) {
  ASSERT_TRUE(testsupport::enrolFinger(sim_, *m_.db, "alice-index", m_.aliceSid, m_.aliceSlot, 1, 2));
  MainDialog login;
  ControlCenterDialog centre;
  IdentifyTipsDialog tip;
  QObject::connect(&login, &MainDialog::showControlCenter, &centre, [&](QPoint pos) { centre.showSelf(pos); });
  QObject::connect(&centre, &ControlCenterDialog::s_showIdentifyTips, &tip, &IdentifyTipsDialog::showSelf);
  login.showSelf(QPoint(), QStringLiteral("frameFp"));
  look(&login, "fingerprint page");
  QTest::mouseClick(login.findChild<QPushButton*>("switchBtn"), Qt::LeftButton);
  look(&login, "password page");
  QTest::mouseClick(login.findChild<QPushButton*>("LoginBtn"), Qt::LeftButton);
  look(&login, "no password");
  login.findChild<QLineEdit*>("editPsw")->setText("not-alices");
  QTest::mouseClick(login.findChild<QPushButton*>("LoginBtn"), Qt::LeftButton);
  look(&login, "a wrong password");
  QTest::mouseClick(login.findChild<QPushButton*>("switchFpLoginBtn"), Qt::LeftButton);

  // A finger that the module does not know, then alice's.
  QLabel* fpTip = login.findChild<QLabel*>("fpLoginTips");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return service_->serviceMode() == kModeLoginIdentify && service_->deviceMutex().heldInProcess(); }));
  ASSERT_TRUE(sim_.ok("place stranger-thumb"));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return fpTip->text() == en("MainDialog", "找不到该手指，请重试或换一个已录入的手指..."); },
      testsupport::kWorkerWaitMs))
      << fpTip->text().toStdString();
  look(&login, "an unknown finger");
  ASSERT_TRUE(sim_.ok("lift"));
  ASSERT_TRUE(sim_.ok("place alice-index"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return centre.isVisible() && g_isVerified; }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("lift"));
  look(&centre, "the control centre after the login");

  // The control centre's pages, its finger's menus and the tip of an identified finger.
  {
    testsupport::WhenShown<ConfigDialog> settings([&](ConfigDialog* dlg) {
      look(dlg, "the settings opened from the control centre");
      dlg->close();
    });
    QTest::mouseClick(centre.findChild<QWidget*>("btnCfg"), Qt::LeftButton);
    EXPECT_TRUE(settings.seen());
  }
  QTest::mouseClick(centre.findChild<QWidget*>("btnFp"), Qt::LeftButton);
  look(&centre, "the fingerprint entry");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return service_->serviceMode() == kModeAppIdentify; }, testsupport::kWorkerWaitMs));
  ASSERT_TRUE(sim_.ok("place alice-index"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return tip.isVisible(); }, testsupport::kWorkerWaitMs));
  look(&tip, "a finger without programs");
}

TEST_F(EnglishTest, TheGuideFromItsPasswordToTheDonePage) {
  testsupport::RawDb(m_.dbPath).db.exec("delete from UserFingerprint");
  UserGuideDialog guide;
  guide.show();
  look(&guide, "the first page");
  auto validate = [&](const QString& password) {
    guide.findChild<QLineEdit*>("editPsw")->setText(password);
    guide.findChild<QPushButton*>("validatePswBtn")->click();
  };
  validate(QString());
  look(&guide, "no password");
  validate("not-alices");
  look(&guide, "a wrong password");
  validate("alice-pw");
  look(&guide, "the choice of a finger");
  QAction* choice = guide.findChild<QAction*>("menuRe#frameFp_L_5");
  ASSERT_NE(choice, nullptr);
  choice->trigger();
  look(&guide, "preparing the module");
  enrolWhileLooking(&guide, guide.findChild<QLabel*>("enrollTip"), "UserGuideDialog", "alice-left-little");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        QWidget* done = guide.findChild<QWidget*>("frameRegSucc");
        return done && done->x() >= 0 && done->y() >= 0;
      },
      testsupport::kWorkerWaitMs));
  look(&guide, "the done page");
}

TEST_F(EnglishTest, TheEnrolmentDialogThroughItsPresses) {
  EnrollDialog d;
  d.show();
  look(&d, "before the enrolment");
  d.setFinger(0, 1);
  look(&d, "preparing the module");
  enrolWhileLooking(&d, d.findChild<QLabel*>("enrollTip"), "EnrollDialog", "alice-left-thumb");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return d.findChild<QLabel*>("enrollTip")->text() == en("EnrollDialog", "指纹注册成功！"); },
      testsupport::kWorkerWaitMs));
  look(&d, "stored");
}

TEST_F(EnglishTest, TheTipsTheNewDeviceDialogTheApplicationListAndTheSettingsOnEveryPage) {
  IdentifyTipsDialog tip;
  for (const char* page : {"frameIdentify", "frameIdentifyFailed", "frameNoApp", "frameNoFp", "frameOpenApp"}) {
    tip.showSelf(QPoint(), QString::fromLatin1(page));
    look(&tip, page);
  }
  tip.hide();
  NewDeviceDialog device(nullptr, service_);
  for (const char* page :
       {"frameNewDev", "frameInitDev", "frameInitFinished", "frameInitFailed", "frameNoDev", "frameDevExcept",
        "frameDevConnected", "frameFoundDev", "frameInsertOtherDev", "frameUnknowDev"}) {
    device.showSelf(QPoint(), QString::fromLatin1(page));
    look(&device, page);
  }
  device.hide();
  NoFingerTipDialog toast;
  toast.show();
  look(&toast, "the no-finger tip");
  toast.hide();
  StartAppAddDialog apps;
  apps.setFinger(QStringLiteral("0"), QStringLiteral("3"));
  apps.show();
  look(&apps, "the application list");
  apps.hide();

  ConfigDialog config;
  config.show();
  for (const char* page : {"frameAccount", "frameCfg", "frameHelp", "frameAbout", "frameUpgrade", "frameUpgrade2"}) {
    config.showPage(QString::fromLatin1(page));
    look(&config, page);
  }
  config.showPage(QStringLiteral("frameAccount"));
  QPushButton* modify = config.findChild<QPushButton*>("modifyPswBtn");
  ASSERT_NE(modify, nullptr);
  modify->click();
  look(&config, "a password change without a password");
}

TEST_F(EnglishTest, TheBoxesAndTheTray) {
  KitMessageBox* box = KitMessageBox::instance();
  for (int type : {KitMessageBox::Information, KitMessageBox::Question, KitMessageBox::Error}) {
    box->setMessage(QStringLiteral("?"), type, 5);
    box->show();
    look(box, "a message box");
    box->hide();
  }
  KitInputBox* input = KitInputBox::instance();
  input->setParameter(QStringLiteral("?"), 0, 5, QString(), false);
  input->show();
  look(input, "an input box");
  input->hide();
  SystemTray* tray = SystemTray::instance();
  for (QMenu* menu : {tray->resumeMenu(), tray->controlCenterMenu()})
    for (QAction* a : menu->actions()) EXPECT_FALSE(hasChinese(a->text())) << a->text().toStdString();
  EXPECT_FALSE(hasChinese(tray->controlCenterIcon()->toolTip()));
}

}  // namespace

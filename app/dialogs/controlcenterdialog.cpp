#include "app/dialogs/controlcenterdialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopWidget>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QMetaType>
#include <QMoveEvent>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>
#include <string>

#include "app/dialogs/configdialog.h"
#include "app/dialogs/enrolldialog.h"
#include "app/dialogs/identifytipflow.h"
#include "app/dialogs/startappadddialog.h"
#include "app/kit/kitboxes.h"
#include "app/kit/kittranslate.h"
#include "app/kit/kovapushbutton.h"
#include "app/services/accounthelper.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/services/settingsstore.h"
#include "app/services/upgradechecker.h"
#include "app/shell/dialogstatemgr.h"
#include "app/shell/systemtray.h"
#include "platform/clock.h"
#include "ui_controlcenterdialog.h"

namespace {

QString blanks(int n) { return QString(n, QLatin1Char(' ')); }

// The finger button's declarations go in a QPushButton block, so that the rule hiding the menu
// arrow beside them is a rule of its own (nested in a declaration block Qt drops it).
QString fingerStyle(const char* picture, int gap) {
  return QStringLiteral("QPushButton{background-image: url(:/kovaImages/") + QLatin1String(picture) +
         QStringLiteral(");") + blanks(gap) + QStringLiteral("background-repeat: none;") + blanks(gap) +
         QStringLiteral("border:1px silid red;text-align:left;") + blanks(gap) +
         QStringLiteral("background-color: rgba(255, 255, 255, 0);}") + blanks(gap) +
         QStringLiteral("QPushButton::menu-indicator{image:none;}");
}

QString appStyle(const char* picture) {
  return QStringLiteral("background-image: url(:/kovaImages/") + QLatin1String(picture) + QStringLiteral(");") +
         blanks(48) + QStringLiteral("background-repeat: none;") + blanks(47) +
         QStringLiteral("border:0px;background-color: rgba(255, 255, 255, 0);");
}

QString winStyle(const char* picture) {
  return QStringLiteral("background-image: url(:/kovaImages/") + QLatin1String(picture) +
         QStringLiteral(");background-repeat: none;") + blanks(32) +
         QStringLiteral("border:0px;background-color: rgba(255, 255, 255, 0);");
}

const char* const kEnrolIcon = ":/kovaImages/add_finigerprint.png";
const char* const kDeleteIcon = ":/kovaImages/delete_fingerprint.png";
const char* const kMenuStyle = "font-size:12px";

// The one control centre, reached by the static callbacks. Written on the GUI thread, read on
// the workers; a callback emits under the lock, so the window cannot go in between.
std::mutex g_windowLock;
ControlCenterDialog* g_controlCenterDialog = nullptr;

// hand 0 for "L", 1 otherwise; finger the third part of a name split at "_".
bool fingerOfName(const QString& name, int* hand, int* finger) {
  const QStringList parts = name.split(QLatin1Char('_'));
  if (parts.size() < 3) return false;
  *hand = parts.at(1) == QLatin1String("L") ? 0 : 1;
  *finger = parts.at(2).toInt(nullptr, 10);
  return true;
}

// The frame name after "#" in "btn#frameFp_L_1", "menuRe#frameFp_L_1", ...
QString frameOfName(const QString& name) {
  const QStringList parts = name.split(QLatin1Char('#'));
  return parts.size() > 1 ? parts.at(1) : QString();
}

long long packPoint(const QPoint& p) {
  return (static_cast<long long>(p.x()) << 32) | static_cast<unsigned int>(p.y());
}

QPoint unpackPoint(long long v) { return QPoint(static_cast<int>(v >> 32), static_cast<int>(v & 0xFFFFFFFF)); }

}  // namespace

const QString g_fingerOnStyle = fingerStyle("cfgFpOK.fw.png", 44);
const QString g_fingerOffStyle = fingerStyle("cfgFp.fw.png", 48);
const QString g_appOnStyle = appStyle("appOK.fw.png");
const QString g_appOffStyle = appStyle("app.fw.png");
const QString g_winOnStyle = winStyle("winOK.fw.png");
const QString g_winOffStyle = winStyle("win.fw.png");

// The pictures live in this static library: registered before the first window uses them.
static void registerControlCenterArt() { Q_INIT_RESOURCE(controlcenterart); }

ControlCenterDialog::ControlCenterDialog(QWidget* parent) : BaseDialog(parent), ui(new Ui::ControlCenterDialog) {
  static const bool artRegistered = (registerControlCenterArt(), true);
  (void)artRegistered;
  // The version map crosses from the update check's thread in a queued signal.
  qRegisterMetaType<QMap<QString, QString>>("QMap<QString, QString>");
  ui->setupUi(this);
  initNavButtons();
  initFingerButtons();
  {
    std::lock_guard<std::mutex> guard(g_windowLock);
    g_controlCenterDialog = this;
  }
  showStoredFpLogin();
  ui->FpLoginChk->setCursor(Qt::PointingHandCursor);
  ui->btnFpName->setWordWrap(true);
  ui->btnCfgName->setWordWrap(true);

  connect(this, &ControlCenterDialog::s_showNewVerDlg, this, &ControlCenterDialog::slot_showNewVerDlg,
          Qt::AutoConnection);
  connect(this, &BaseDialog::s_hideDlg, this, &QWidget::close, Qt::AutoConnection);

  m_savedFlags = windowFlags();
  setWindowTitle(markerTitle());
  rememberPosition();
}

ControlCenterDialog::~ControlCenterDialog() {
  std::lock_guard<std::mutex> guard(g_windowLock);
  if (g_controlCenterDialog == this) g_controlCenterDialog = nullptr;
}

IdentifyTipFlow& ControlCenterDialog::identifyFlow() {
  static IdentifyTipFlow* flow = [] {
    auto* f = new IdentifyTipFlow;
    f->request = [](const QString& frameName) {
      std::lock_guard<std::mutex> guard(g_windowLock);
      if (g_controlCenterDialog)
        emit g_controlCenterDialog->s_showIdentifyTips(g_controlCenterDialog->tipPosition(), frameName);
    };
    return f;
  }();
  return *flow;
}

void ControlCenterDialog::onIdentifyResult(int handOrCode, int finger) {
  identifyFlow().onIdentifyResult(handOrCode, finger);
}

void ControlCenterDialog::onNewVersionInfo(QMap<QString, QString> verInfo) {
  std::lock_guard<std::mutex> guard(g_windowLock);
  if (g_controlCenterDialog) emit g_controlCenterDialog->s_showNewVerDlg(verInfo);
}

QPoint ControlCenterDialog::tipPosition() const { return unpackPoint(tipPos_.load()); }

void ControlCenterDialog::rememberPosition() { tipPos_.store(packPoint(pos())); }

void ControlCenterDialog::moveEvent(QMoveEvent* event) {
  BaseDialog::moveEvent(event);
  rememberPosition();
}

int ControlCenterDialog::execChild(QDialog& dlg) {
  DialogStateMgr::instance()->addOtherObject(&dlg);
  const int result = dlg.exec();
  DialogStateMgr::instance()->removeOtherObject(&dlg);
  return result;
}

QPoint ControlCenterDialog::centredPos(int w, int h) const {
  return QPoint(x() + width() / 2 - w / 2, y() + height() / 2 - h / 2);
}

template <typename T>
T* ControlCenterDialog::findWidgetByName(const QList<T*>& list, const QString& name) {
  for (T* w : list)
    if (w->objectName() == name) return w;
  return nullptr;
}

// ---- Construction.

void ControlCenterDialog::initNavButtons() {
  m_navButtons << ui->btnFp << ui->btnCfg;
  for (QToolButton* b : m_navButtons) connect(b, &QToolButton::clicked, this, &ControlCenterDialog::buttonClickedLeft);
  // The navigation starts on the fingerprint entry.
  ui->btnFp->click();
  ui->btnCfg->setCursor(Qt::PointingHandCursor);
  ui->btnFp->setCursor(Qt::PointingHandCursor);
}

void ControlCenterDialog::initFingerButtons() {
  m_appButtons << ui->appBtn_L_1 << ui->appBtn_L_2 << ui->appBtn_L_3 << ui->appBtn_L_4 << ui->appBtn_L_5
               << ui->appBtn_R_1 << ui->appBtn_R_2 << ui->appBtn_R_3 << ui->appBtn_R_4 << ui->appBtn_R_5;
  m_fingerFrames << ui->frameFp_L_1 << ui->frameFp_L_2 << ui->frameFp_L_3 << ui->frameFp_L_4 << ui->frameFp_L_5
                 << ui->frameFp_R_1 << ui->frameFp_R_2 << ui->frameFp_R_3 << ui->frameFp_R_4 << ui->frameFp_R_5;

  QFont font;
  font.setFamily(tr("微软雅黑"));
  font.setPointSize(8);
  const std::string sid = userSidString();
  DbHelper* db = DbHelper::instance();

  for (QFrame* frame : m_fingerFrames) {
    const QString frameName = frame->objectName();
    auto* menu = new QMenu(this);
    menu->setStyleSheet(QLatin1String(kMenuStyle));
    menu->setCursor(Qt::PointingHandCursor);
    auto* enrolAction = new QAction(QIcon(QLatin1String(kEnrolIcon)), QString(), menu);
    setTranslatedText(enrolAction, "QObject", QT_TRANSLATE_NOOP("QObject", "重新登记"));
    enrolAction->setObjectName(QStringLiteral("menuRe#") + frameName);
    connect(enrolAction, &QAction::triggered, this, &ControlCenterDialog::fpMenuClicked);
    auto* deleteAction = new QAction(QIcon(QLatin1String(kDeleteIcon)), QString(), menu);
    setTranslatedText(deleteAction, "QObject", QT_TRANSLATE_NOOP("QObject", "删除登记"));
    deleteAction->setObjectName(QStringLiteral("menuDel#") + frameName);
    connect(deleteAction, &QAction::triggered, this, &ControlCenterDialog::fpMenuDeleteFpClicked);

    auto* button = new KovaPushButton();
    int hand = 0, finger = 0;
    fingerOfName(frameName, &hand, &finger);
    QString style;
    if (db->fingerprintExists(sid, hand, finger)) {
      style = g_fingerOnStyle;
      menu->addAction(deleteAction);
      button->setText(QString());
    } else {
      style = g_fingerOffStyle;
      setTranslatedText(enrolAction, "ControlCenterDialog", QT_TRANSLATE_NOOP("ControlCenterDialog", "登记指纹"));
      menu->addAction(enrolAction);
      button->setText(tr("未启用"));
    }
    button->setMouseTracking(true);
    button->setStyleSheet(style);
    button->setFont(font);
    button->setFixedSize(66, 36);
    button->setObjectName(QStringLiteral("btn#") + frameName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMenu(menu);

    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(button);
    m_fingerButtons << button;
  }

  for (QPushButton* b : m_appButtons) {
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, &ControlCenterDialog::appBtnClicked);
    applyAppButtonLook(b);
  }
}

// ---- Showing.

void ControlCenterDialog::showSelf(QPoint pos) { showSelf(pos, true); }

void ControlCenterDialog::showSelf(QPoint, bool isStartup) {
  FingerPrintService::instance()->startStartAppIdentify(&ControlCenterDialog::onIdentifyResult);
  SystemTray::instance()->showControlCenterTray();
  refreshFingerButtons();
  showStoredFpLogin();
  if (isStartup) {
    const QRect desk = QApplication::desktop()->geometry();
    move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
    setWindowFlags(m_savedFlags);
    show();
  } else {
    flashShow();
  }
  rememberPosition();
  UpgradeChecker* checker = UpgradeChecker::instance();
  checker->setNewVersionCallback(&ControlCenterDialog::onNewVersionInfo);
  checker->checkDaily();
}

void ControlCenterDialog::flashShow() {
  move(-10000, -10000);
  setWindowFlags(m_savedFlags | Qt::Tool);
  show();
  delayMs(1500);
  close();
  moveToScreenCenter();
  setWindowFlags(m_savedFlags);
  rememberPosition();
}

void ControlCenterDialog::slotActionMain() { show(); }

void ControlCenterDialog::slotActionExitApp() {
  platform::sleepMs(200);
  FingerPrintService::instance()->stop();
  endProgram(0);
}

void ControlCenterDialog::closeEvent(QCloseEvent* e) {
  SystemTray::instance()->showControlCenterTray();
  e->accept();
}

void ControlCenterDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    if (ui) {
      ui->retranslateUi(this);
      logRetranslated();
      retranslateButtons();
      setWindowTitle(markerTitle());
    }
    return;
  }
  QWidget::changeEvent(event);
}

// ---- Finger buttons.

// The form only knows its own texts: the finger and application buttons and the finger menus,
// set from code, take the new language here, keeping the state they show.
void ControlCenterDialog::retranslateButtons() {
  for (KovaPushButton* button : m_fingerButtons) {
    button->setText(button->styleSheet() == g_fingerOffStyle ? tr("未启用") : QString());
    if (button->menu())
      for (QAction* action : button->menu()->actions()) retranslateText(action);
  }
  for (QPushButton* button : m_appButtons)
    button->setText(button->styleSheet() == g_appOffStyle ? tr("未启用") : QString());
}

void ControlCenterDialog::refreshFingerButtons() {
  for (QPushButton* b : m_appButtons) applyAppButtonLook(b);

  const std::string sid = userSidString();
  DbHelper* db = DbHelper::instance();
  for (KovaPushButton* button : m_fingerButtons) {
    int hand = 0, finger = 0;
    fingerOfName(button->objectName(), &hand, &finger);
    QMenu* menu = button->menu();
    QAction* first = menu && !menu->actions().isEmpty() ? menu->actions().first() : nullptr;
    QString style;
    if (db->fingerprintExists(sid, hand, finger)) {
      style = g_fingerOnStyle;
      button->setText(QString());
      if (first && first->text() != QCoreApplication::translate("QObject", "删除登记")) {
        // The replacement belongs to the menu; the action it replaces is freed.
        auto* action = new QAction(QIcon(QLatin1String(kDeleteIcon)), QString(), menu);
        setTranslatedText(action, "QObject", QT_TRANSLATE_NOOP("QObject", "删除登记"));
        action->setObjectName(first->objectName());
        connect(action, &QAction::triggered, this, &ControlCenterDialog::fpMenuDeleteFpClicked);
        menu->removeAction(first);
        first->deleteLater();
        menu->addAction(action);
      }
    } else {
      style = g_fingerOffStyle;
      button->setText(tr("未启用"));
      if (first && first->text() != QCoreApplication::translate("ControlCenterDialog", "登记指纹")) {
        auto* action = new QAction(QIcon(QLatin1String(kEnrolIcon)), QString(), menu);
        setTranslatedText(action, "ControlCenterDialog", QT_TRANSLATE_NOOP("ControlCenterDialog", "登记指纹"));
        action->setObjectName(first->objectName());
        connect(action, &QAction::triggered, this, &ControlCenterDialog::fpMenuClicked);
        menu->removeAction(first);
        first->deleteLater();
        menu->addAction(action);
      }
    }
    button->setStyleSheet(style);
  }
}

void ControlCenterDialog::clearMenu(QMenu* menu) {
  // Deleting them at once would pull the action whose signal is running out from under it.
  for (QAction* a : menu->actions()) {
    menu->removeAction(a);
    if (a->parent() == menu) a->deleteLater();
  }
}

void ControlCenterDialog::buildEnrolMenu(QMenu* menu, const QString& buttonName) {
  clearMenu(menu);
  menu->setStyleSheet(QLatin1String(kMenuStyle));
  menu->setCursor(Qt::PointingHandCursor);
  const QString frameName = frameOfName(buttonName);
  auto* action = new QAction(QIcon(QLatin1String(kEnrolIcon)), QString(), menu);
  setTranslatedText(action, "QObject", QT_TRANSLATE_NOOP("QObject", "登记手指"));
  action->setObjectName(QStringLiteral("menuRe#") + frameName);
  connect(action, &QAction::triggered, this, &ControlCenterDialog::fpMenuClicked);
  menu->addAction(action);
}

void ControlCenterDialog::buildEnrolledMenu(QMenu* menu, const QString& buttonName) {
  clearMenu(menu);
  menu->setStyleSheet(QLatin1String(kMenuStyle));
  menu->setCursor(Qt::PointingHandCursor);
  const QString frameName = frameOfName(buttonName);
  auto* action = new QAction(QIcon(QLatin1String(kDeleteIcon)), QString(), menu);
  setTranslatedText(action, "QObject", QT_TRANSLATE_NOOP("QObject", "删除登记"));
  action->setObjectName(QStringLiteral("menuDel#") + frameName);
  connect(action, &QAction::triggered, this, &ControlCenterDialog::fpMenuDeleteFpClicked);
  menu->addAction(action);
}

void ControlCenterDialog::restartAppIdentify() {
  FingerPrintService::instance()->startStartAppIdentify(&ControlCenterDialog::onIdentifyResult);
}

void ControlCenterDialog::fpMenuClicked() {
  QObject* action = sender();
  if (!action) return;
  const QString actionName = action->objectName();
  int hand = 0, finger = 0;
  if (!fingerOfName(actionName, &hand, &finger)) return;

  FingerPrintService* service = FingerPrintService::instance();
  service->stop();

  EnrollDialog dlg;
  dlg.move(centredPos(dlg.width(), dlg.height()));
  dlg.setFinger(hand, finger);
  // The dialog state manager closes it (s_close) when the module goes away.
  bool closedForModule = false;
  connect(&dlg, &BaseDialog::s_close, this, [&closedForModule] { closedForModule = true; });
  if (execChild(dlg) == QDialog::Accepted) {
    KovaPushButton* button = findWidgetByName(m_fingerButtons, QStringLiteral("btn#") + frameOfName(actionName));
    if (button) {
      button->setStyleSheet(g_fingerOnStyle);
      button->setText(QString());
      buildEnrolledMenu(button->menu(), button->objectName());
    }
  }
  // The wait for a module that took over when the module went away brings identification back
  // itself; starting it here would end that wait.
  if (closedForModule && service->serviceMode() == kModeWaitDevice) {
    qDebug() << "enrolment closed while waiting for the module: identification stays with the wait";
    return;
  }
  restartAppIdentify();
}

void ControlCenterDialog::fpMenuDeleteFpClicked() {
  QObject* action = sender();
  const QString actionName = action ? action->objectName() : QString();
  showInfoBox(tr("正在删除，请稍等..."), 5);
  delayMs(300);

  int hand = 0, finger = 0;
  if (!fingerOfName(actionName, &hand, &finger)) return;
  const UserRecord user = DbHelper::instance()->currentUser();
  const int page = FingerPrintService::templateIdOf(user.userIndex, hand, finger);
  if (!FingerPrintService::instance()->deleteTemplate(page)) {
    qDebug() << "指纹仪的指纹删除失败";
    showErrorBox(tr("删除指纹失败，请确认指纹仪已连接后重试"), 5);
    return;
  }
  if (!DbHelper::instance()->deleteFingerprint(user.sid, hand, finger)) {
    qDebug() << "数据库里的指纹删除失败";
    showErrorBox(tr("删除指纹失败，请稍后重试"), 5);
    return;
  }
  qDebug() << "数据库里的指纹成功";
  KovaPushButton* button = findWidgetByName(m_fingerButtons, QStringLiteral("btn#") + frameOfName(actionName));
  if (button) {
    button->setStyleSheet(g_fingerOffStyle);
    button->setText(tr("未启用"));
    buildEnrolMenu(button->menu(), button->objectName());
  }
}

void ControlCenterDialog::showEnrollDialog() {
  EnrollDialog dlg;
  dlg.move(centredPos(dlg.width(), dlg.height()));
  execChild(dlg);
}

// ---- Navigation.

void ControlCenterDialog::setNavChecked(QToolButton* button, bool checked) {
  button->setChecked(checked);
  if (button == ui->btnFp) {
    button->setIcon(QIcon(checked ? QStringLiteral(":/kovaImages/fp-white.fw.png")
                                  : QStringLiteral(":/kovaImages/fp-black.fw.png")));
    ui->btnFpName->setStyleSheet(checked ? QStringLiteral("color:#fff") : QStringLiteral("color:#b69510"));
  } else if (button == ui->btnCfg) {
    button->setIcon(QIcon(checked ? QStringLiteral(":/kovaImages/cfg-white.fw.png")
                                  : QStringLiteral(":/kovaImages/cfg-balck.fw.png")));
    ui->btnCfgName->setStyleSheet(checked ? QStringLiteral("color:#fff") : QStringLiteral("color:#b69510"));
  }
}

void ControlCenterDialog::buttonClickedLeft() {
  auto* clicked = qobject_cast<QToolButton*>(sender());
  if (!clicked) return;
  for (QToolButton* b : m_navButtons) setNavChecked(b, b == clicked);
  if (clicked != ui->btnCfg) return;

  ConfigDialog dlg;
  dlg.move(centredPos(dlg.width(), dlg.height()));
  execChild(dlg);
  setNavChecked(ui->btnFp, true);
  setNavChecked(ui->btnCfg, false);
}

void ControlCenterDialog::winBtnClicked() {}

// ---- Applications.

void ControlCenterDialog::applyAppButtonLook(QPushButton* button, int appCount) {
  if (appCount > 0) {
    button->setStyleSheet(g_appOnStyle);
    button->setText(QString());
  } else {
    button->setStyleSheet(g_appOffStyle);
    button->setText(tr("未启用"));
  }
}

void ControlCenterDialog::applyAppButtonLook(QPushButton* button) {
  int hand = 0, finger = 0;
  if (!fingerOfName(button->objectName(), &hand, &finger)) return;
  const int slot = DbHelper::instance()->currentUser().userIndex;
  applyAppButtonLook(button, SettingsStore::instance()->fingerApps(slot, hand, finger).size());
}

void ControlCenterDialog::appBtnClicked() {
  auto* button = qobject_cast<QPushButton*>(sender());
  if (!button) return;
  button->setEnabled(false);
  const QStringList parts = button->objectName().split(QLatin1Char('_'));
  if (parts.size() > 2) {
    StartAppAddDialog dlg(this);
    dlg.move(centredPos(dlg.width(), dlg.height()));
    dlg.setFinger(parts.at(1) == QLatin1String("L") ? QStringLiteral("0") : QStringLiteral("1"), parts.at(2));
    if (execChild(dlg) == QDialog::Accepted) applyAppButtonLook(button, dlg.addedAppCount());
  }
  button->setEnabled(true);
}

void ControlCenterDialog::slot_showAppMgrDlg(int hand, int finger) {
  StartAppAddDialog dlg;
  dlg.move(centredPos(dlg.width(), dlg.height()));
  dlg.setFinger(QString::number(hand), QString::number(finger));
  if (execChild(dlg) == QDialog::Accepted) {
    const QString name = QString::asprintf("appBtn_%s_%d", hand == kLeftHand ? "L" : "R", finger);
    if (QPushButton* button = findWidgetByName(m_appButtons, name)) applyAppButtonLook(button, dlg.addedAppCount());
  }
}

void ControlCenterDialog::slot_showNewVerDlg(QMap<QString, QString> verInfo) {
  ConfigDialog dlg;
  dlg.move(centredPos(dlg.width(), dlg.height()));
  dlg.setVersionInfo(verInfo);
  dlg.showPage(QStringLiteral("frameUpgrade2"));
  execChild(dlg);
}

// ---- Fingerprint logon.

void ControlCenterDialog::on_FpLoginChk_stateChanged(int arg1) {
  const bool on = arg1 == Qt::Checked;
  if (DbHelper::instance()->setFpLoginOn(userSidString(), on)) {
    setWinButtonsStyle(arg1);
    return;
  }
  // Not stored: the box goes back to the state that is, without writing it again.
  qDebug() << "指纹登录开关保存失败";
  const QSignalBlocker blocker(ui->FpLoginChk);
  ui->FpLoginChk->setChecked(!on);
}

void ControlCenterDialog::showStoredFpLogin() {
  // Only shown: writing the stored state back would fail, and be logged as failing, for a user
  // without a row.
  const QSignalBlocker blocker(ui->FpLoginChk);
  ui->FpLoginChk->setChecked(DbHelper::instance()->isFpLoginOn(userSidString()));
  setWinButtonsStyle(ui->FpLoginChk->checkState());
}

void ControlCenterDialog::setWinButtonsStyle(int state) {
  QString style;
  if (state == Qt::Checked)
    style = g_winOnStyle;
  else if (state == Qt::Unchecked)
    style = g_winOffStyle;
  else
    return;
  for (QPushButton* b : {ui->winBtn_L_1, ui->winBtn_L_2, ui->winBtn_L_3, ui->winBtn_L_4, ui->winBtn_L_5, ui->winBtn_R_1,
                         ui->winBtn_R_2, ui->winBtn_R_3, ui->winBtn_R_4, ui->winBtn_R_5})
    b->setStyleSheet(style);
}

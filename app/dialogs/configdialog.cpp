#include "app/dialogs/configdialog.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QUrl>

#include <cstdlib>
#include <string>

#include "app/kit/kitboxes.h"
#include "app/services/accounthelper.h"
#include "app/services/dbhelper.h"
#include "app/services/multilangbo.h"
#include "app/services/settingsstore.h"
#include "app/util/appconstants.h"
#include "app/util/systemhelper.h"
#include "app/util/wipe.h"
#include "platform/accounts.h"
#include "platform/launcher.h"
#include "ui_configdialog.h"

namespace {

// The download address as it may be opened: an http or https address with a host.
QString openableUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return QString();
  const QString scheme = url.scheme().toLower();
  if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) return QString();
  return url.toString(QUrl::FullyEncoded);
}

// Draws a push button whole inside the part of it that its parent shows: the new-version page
// (341 high) ends one pixel above the bottom of its buttons (310 + 32), which would cut off
// their lower edge.
class FitInParentPainter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || event->type() != QEvent::Paint || !button->parentWidget()) return false;
    const QRect shown = button->rect() & button->parentWidget()->rect().translated(-button->geometry().topLeft());
    if (shown == button->rect() || shown.isEmpty()) return false;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.rect = shown;
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    opt.features = QStyleOptionButton::None;
    if (button->isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (button->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDown())
      opt.state |= QStyle::State_Sunken;
    else if (!button->isFlat())
      opt.state |= QStyle::State_Raised;
    if (button->isChecked()) opt.state |= QStyle::State_On;
    QStylePainter painter(button);
    painter.drawControl(QStyle::CE_PushButton, opt);
    return true;
  }
};

}  // namespace

// The pictures live in this static library: registered before the first window uses them.
static void registerConfigArt() { Q_INIT_RESOURCE(configdialog); }

ConfigDialog::ConfigDialog(QWidget* parent) : BaseDialog(parent), ui(new Ui::ConfigDialog) {
  static const bool artRegistered = (registerConfigArt(), true);
  (void)artRegistered;
  ui->setupUi(this);
  resize(750, 600);
  frames << ui->frameAbout << ui->frameAccount << ui->frameCfg << ui->frameHelp << ui->frameUpgrade
         << ui->frameUpgrade2;
  navButtons = new QList<QPushButton*>;
  setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
  initNavButtons();
  initAccountLabel();
  for (QWidget* w : {static_cast<QWidget*>(ui->ignoreBtn), static_cast<QWidget*>(ui->modifyPswBtn),
                     static_cast<QWidget*>(ui->goDownloadBtn), static_cast<QWidget*>(ui->autoRunCheckBox),
                     static_cast<QWidget*>(ui->checkUpgradeCheckBox)})
    w->setCursor(Qt::PointingHandCursor);
  auto* fit = new FitInParentPainter(this);
  ui->goDownloadBtn->installEventFilter(fit);
  ui->ignoreBtn->installEventFilter(fit);
  ui->editPsw->setAttribute(Qt::WA_InputMethodEnabled, false);
  ui->editPsw_2->setAttribute(Qt::WA_InputMethodEnabled, false);
  fillFixedLabels();
  initMultiLang();
}

ConfigDialog::~ConfigDialog() { delete navButtons; }

void ConfigDialog::fillFixedLabels() {
  ui->labelVersion->setText(appVersionNumber());
  ui->labelReleaseDate->setText(appReleaseDate());
}

void ConfigDialog::setVersionInfo(const QMap<QString, QString>& info) {
  verInfo = info;
  ui->newVersionNo->setText(verInfo.value(QStringLiteral("verNo")));
  ui->newVersionReleaseDate->setText(verInfo.value(QStringLiteral("releaseDate")));
  ui->newVersionNote->setPlainText(verInfo.value(QStringLiteral("note")));
}

void ConfigDialog::showPage(const QString& frameName) {
  hideAllFrames();
  for (QWidget* frame : frames) {
    if (frame->objectName() == frameName) {
      placePage(frame);
      return;
    }
  }
}

void ConfigDialog::placePage(QWidget* page) { page->move((width() - page->width() + 133) / 2, 77); }

QString ConfigDialog::urlOpener() {
  const char* opener = std::getenv("TESSALY_OPENER");
  return opener && *opener ? QString::fromLocal8Bit(opener) : QStringLiteral("xdg-open");
}

void ConfigDialog::initNavButtons() {
  *navButtons << ui->btnAccount << ui->btnCfg << ui->btnAbout << ui->btnHelp << ui->btnUpgrade;
  for (QPushButton* b : *navButtons) {
    b->setCheckable(true);
    connect(b, &QPushButton::clicked, this, &ConfigDialog::buttonClickedLeft);
  }
  ui->btnAccount->click();
  for (QPushButton* b : *navButtons) b->setCursor(Qt::PointingHandCursor);
}

void ConfigDialog::buttonClickedLeft() {
  QObject* from = sender();
  for (QPushButton* b : *navButtons) b->setChecked(b == from);
  switchPage(from);
}

void ConfigDialog::switchPage(QObject* button) {
  if (!button) return;
  const QString name = button->objectName();
  if (name == QLatin1String("btnAccount")) {
    showPage(QStringLiteral("frameAccount"));
  } else if (name == QLatin1String("btnCfg")) {
    initCfgPage();
    showPage(QStringLiteral("frameCfg"));
  } else if (name == QLatin1String("btnAbout")) {
    showPage(QStringLiteral("frameAbout"));
  } else if (name == QLatin1String("btnHelp")) {
    showPage(QStringLiteral("frameHelp"));
  } else if (name == QLatin1String("btnUpgrade")) {
    showPage(QStringLiteral("frameUpgrade"));
  }
}

// The account name comes in the machine's code page.
void ConfigDialog::initAccountLabel() { ui->labelAccount->setText(fromAnsi(currentUserName())); }

void ConfigDialog::initCfgPage() {
  ui->autoRunCheckBox->setChecked(SystemHelper::instance()->isAutoRun());
  ui->checkUpgradeCheckBox->setChecked(SettingsStore::instance()->checkUpgrade());
}

void ConfigDialog::initMultiLang() {
  MultiLangBO* lang = MultiLangBO::instance();
  const QList<LanguageEntry> languages = lang->languageList();
  const QString current = lang->currentPath();
  QPixmap blank(1, 20);
  blank.fill(Qt::transparent);
  const QIcon icon(blank);
  for (const LanguageEntry& entry : languages) {
    ui->cboxMultiLang->addItem(icon, entry.name, entry.path);
    qDebug().noquote() << entry.path + QStringLiteral(",") + current;
    if (entry.path == current) ui->cboxMultiLang->setCurrentIndex(ui->cboxMultiLang->count() - 1);
  }
}

void ConfigDialog::on_autoRunCheckBox_stateChanged(int state) {
  if (state == Qt::Unchecked)
    SystemHelper::instance()->removeAutoRun();
  else if (state == Qt::Checked)
    SystemHelper::instance()->setAutoRun();
}

void ConfigDialog::on_showOnCheckbox_stateChanged(int state) {
  if (state == Qt::Unchecked)
    SettingsStore::instance()->setShowOn(false);
  else if (state == Qt::Checked)
    SettingsStore::instance()->setShowOn(true);
}

void ConfigDialog::on_checkUpgradeCheckBox_stateChanged(int state) {
  if (state == Qt::Unchecked)
    SettingsStore::instance()->setCheckUpgrade(false);
  else if (state == Qt::Checked)
    SettingsStore::instance()->setCheckUpgrade(true);
}

void ConfigDialog::on_autoRunCheckBox_clicked() {}

void ConfigDialog::on_btnCfg_clicked() {}

void ConfigDialog::on_modifyPswBtn_clicked() {
  const QString psw = ui->editPsw->text();
  const QString confirm = ui->editPsw_2->text();
  if (psw.isEmpty()) {
    ui->modifyPswTips->setText(tr("请输入新密码"));
    return;
  }
  if (confirm.isEmpty()) {
    ui->modifyPswTips->setText(tr("请输入确认密码"));
    return;
  }
  if (psw != confirm) {
    ui->modifyPswTips->setText(tr("两次密码不一致，请重新输入"));
    return;
  }
  // Only the account's real password is kept: the logon by fingerprint hands it to Windows.
  std::string utf8 = passwordUtf8(psw);
  const bool stored = checkWindowsPassword(platform::currentUserName(), utf8) &&
                      DbHelper::instance()->updatePassword(userSidString(), utf8);
  wipe(&utf8);
  ui->modifyPswTips->setText(stored ? tr("修改密码成功！") : tr("修改密码失败"));
}

void ConfigDialog::on_goDownloadBtn_clicked() {
  const QString url = openableUrl(verInfo.value(QStringLiteral("downloadUrl")));
  if (url.isEmpty()) {
    qDebug() << "download address not opened: not an http or https address";
    return;
  }
  platform::launchProgram(urlOpener().toStdString(), {url.toStdString()});
}

void ConfigDialog::on_ignoreBtn_clicked() {
  SettingsStore::instance()->setIgnoreVerNo(verInfo.value(QStringLiteral("verNo")));
  close();
}

void ConfigDialog::on_cboxMultiLang_currentIndexChanged(int) {}

void ConfigDialog::on_cboxMultiLang_activated(int) {
  const QString path = ui->cboxMultiLang->currentData().toString();
  MultiLangBO::instance()->use(path);
  SettingsStore::instance()->setLang(path);

  if (path.isEmpty()) {
    SettingsStore::instance()->writeCredLangFile(QString());
  } else {
    const int underscore = path.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0) {
      const QString tail = path.mid(underscore + 1);
      const int dot = tail.indexOf(QLatin1Char('.'));
      if (dot >= 0) {
        const QString code = tail.left(dot);
        if (!code.isEmpty()) SettingsStore::instance()->writeCredLangFile(code);
      }
    }
  }
  execInfoBox(tr("切换语言后，建议重启本软件。"), 3);
}

void ConfigDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    // The form's texts came back; the account, the program's version and the reported version
    // are still the ones shown before.
    initAccountLabel();
    fillFixedLabels();
    if (!verInfo.isEmpty()) setVersionInfo(verInfo);
    logRetranslated();
    return;
  }
  BaseDialog::changeEvent(event);
}

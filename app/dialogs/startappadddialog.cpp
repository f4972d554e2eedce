#include "app/dialogs/startappadddialog.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "app/kit/kitboxes.h"
#include "app/kit/kitfiles.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/services/settingsstore.h"
#include "app/util/systemhelper.h"
#include "platform/paths.h"
#include "ui_startappadddialog.h"

static void registerAppsDlgImages() { Q_INIT_RESOURCE(appsdlg); }

namespace {

void initAppsDlgImages() {
  static const bool done = (registerAppsDlgImages(), true);
  (void)done;
}

QString toolTipOf(const AppRecord& app) { return app.appName + QStringLiteral("\n") + app.appPath; }

// A frame of fixed size with a margin-free grid.
QFrame* tileFrame(int size, const QString& name, const QString& style) {
  auto* frame = new QFrame;
  frame->setFixedSize(size, size);
  frame->setObjectName(name);
  frame->setStyleSheet(QStringLiteral("#") + name + style);
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(0, 0, 0, 0);
  return frame;
}

// A fresh content widget for a scroll area: white, a gap-free grid aligned left and top.
QGridLayout* freshContent(QScrollArea* area) {
  auto* content = new QWidget;
  content->setStyleSheet(QStringLiteral("QWidget{background:white;}"));
  auto* grid = new QGridLayout(content);
  grid->setSpacing(0);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  area->setWidget(content);  // frees the widget it held
  area->setWidgetResizable(true);
  return grid;
}

AppEntry entryOf(const AppRecord& app, bool withArgs) {
  AppEntry e;
  e.insert(QStringLiteral("appPath"), app.appPath);
  e.insert(QStringLiteral("appName"), app.appName);
  e.insert(QStringLiteral("iconPath"), app.iconPath);
  e.insert(QStringLiteral("iconIndex"), app.iconIndex);
  if (withArgs) e.insert(QStringLiteral("args"), app.args);
  return e;
}

}  // namespace

StartAppAddDialog::StartAppAddDialog(QWidget* parent) : BaseDialog(parent), ui(new Ui::StartAppAddDialog) {
  initAppsDlgImages();
  ui->setupUi(this);
  setWindowFlags(windowFlags() | Qt::Tool);
  connect(this, &StartAppAddDialog::s_UpdateImageList, this, &StartAppAddDialog::updateImageList);
  ui->pushButton->setCursor(QCursor(Qt::PointingHandCursor));
}

StartAppAddDialog::~StartAppAddDialog() { AppHelper::forget(this); }

void StartAppAddDialog::setFinger(const QString& handText, const QString& fingerText) {
  hand = handText.toInt(nullptr, 10);
  finger = fingerText.toInt(nullptr, 10);
  initApps(hand, finger);
}

void StartAppAddDialog::setFingerText() {
  ui->labelCurFinger->setText(tr("您的%1已可启动以下软件:").arg(FingerPrintService::fingerName(hand, finger)));
}

void StartAppAddDialog::initApps(int handNo, int fingerNo) {
  hand = handNo;
  finger = fingerNo;
  setFingerText();
  const int userIndex = DbHelper::instance()->currentUser().userIndex;
  addedApps = AppHelper::toAppRecords(SettingsStore::instance()->fingerApps(userIndex, hand, finger));
  fillAddedApps(ui->scrollAreaAdded);
  // The candidates come when the application list is built, never waited for here: until then
  // their area stays empty and the window answers.
  AppHelper::forget(this);
  listsTaken_ = false;
  candiApps.clear();
  manualApps.clear();
  freshContent(ui->scrollAreaCandi);
  AppHelper::whenBuilt(this, [this](AppHelper* helper) { takeAppLists(helper); });
}

void StartAppAddDialog::takeAppLists(AppHelper* helper) {
  candiApps = helper->shortcutApps();
  manualApps = helper->manualApps();
  listsTaken_ = true;
  fillCandiApps(ui->scrollAreaCandi);
}

void StartAppAddDialog::refreshAppLists() {
  fillAddedApps(ui->scrollAreaAdded);
  fillCandiApps(ui->scrollAreaCandi);
}

void StartAppAddDialog::fillAddedApps(QScrollArea* area) {
  QGridLayout* grid = freshContent(area);
  for (int i = 0; i < addedApps.size(); ++i) grid->addWidget(createAddedAppItem(addedApps[i], i), i / 10, i % 10);
}

void StartAppAddDialog::fillCandiApps(QScrollArea* area) {
  QGridLayout* grid = freshContent(area);
  int k = 0, c = 0;
  for (const AppRecord& app : candiApps) {
    if (app.shown) {
      grid->addWidget(createCandiAppItem(app, k), c / 7, c % 7);
      ++c;
    }
    ++k;
  }
  for (const AppRecord& app : manualApps) {
    if (app.shown) {
      grid->addWidget(createManualAppItem(app, k), c / 7, c % 7);
      ++c;
    }
    ++k;
  }
  grid->addWidget(createAddNewItem(), c / 7, c % 7);
}

QFrame* StartAppAddDialog::createAddedAppItem(const AppRecord& app, int index) {
  const QString name = QStringLiteral("frame%1_1").arg(index);
  QFrame* frame = tileFrame(56, name, QStringLiteral("{border:0px solid #FFD42D;padding:0px;margin:0px;}"));
  auto* grid = static_cast<QGridLayout*>(frame->layout());

  auto* icon = new QLabel(frame);
  icon->setPixmap(QPixmap::fromImage(app.icon));
  icon->setToolTip(toolTipOf(app));
  icon->setAlignment(Qt::AlignCenter);
  grid->addWidget(icon, 0, 0, Qt::AlignCenter);

  auto* remove = new QToolButton(frame);
  remove->setFixedSize(16, 16);
  remove->setIcon(QIcon(QStringLiteral(":/kovaImages/minus.fw.png")));
  remove->setIconSize(QSize(16, 16));
  remove->setStyleSheet(QStringLiteral(
      "position:absolute;border:0px solid silver;border-radius:8px;width:16px;height:16px;padding:0;margin:0;"));
  remove->setObjectName(QString::number(index));
  remove->setCursor(QCursor(Qt::PointingHandCursor));
  grid->addWidget(remove, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  connect(remove, &QToolButton::clicked, this, &StartAppAddDialog::removeAddedApp);
  return frame;
}

QFrame* StartAppAddDialog::createCandiAppItem(const AppRecord& app, int index) {
  const QString name = QStringLiteral("frame%1_2").arg(index);
  QFrame* frame = tileFrame(90, name, QStringLiteral("{border:1px solid #FFD42D;padding:1px;margin:3px;}"));
  auto* grid = static_cast<QGridLayout*>(frame->layout());

  auto* button = new QToolButton(frame);
  button->setFixedSize(48, 48);
  button->setIcon(QIcon(QPixmap::fromImage(app.icon)));
  button->setIconSize(QSize(38, 38));
  button->setStyleSheet(QStringLiteral("position:absolute;border:0px;"));
  button->setObjectName(QString::number(index));
  button->setToolTip(toolTipOf(app));
  button->setCursor(QCursor(Qt::PointingHandCursor));
  grid->addWidget(button, 0, 0, Qt::AlignCenter);

  auto* label = new QLabel(app.appName, frame);
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  grid->addWidget(label, 1, 0, Qt::AlignCenter);

  connect(button, &QToolButton::clicked, this, &StartAppAddDialog::addCandiApp);
  return frame;
}

QFrame* StartAppAddDialog::createManualAppItem(const AppRecord& app, int index) {
  QFrame* frame = createCandiAppItem(app, index);
  const QString name = QStringLiteral("frame%1_3").arg(index);
  frame->setObjectName(name);
  frame->setStyleSheet(QStringLiteral("#") + name +
                       QStringLiteral("{border:1px solid #FFD42D;padding:2px;margin:3px;}"));
  // The tool button made for a candidate adds through the hand-added path instead.
  auto* button = frame->findChild<QToolButton*>(QString::number(index));
  disconnect(button, &QToolButton::clicked, this, &StartAppAddDialog::addCandiApp);
  connect(button, &QToolButton::clicked, this, &StartAppAddDialog::addManualApp);

  auto* remove = new QPushButton(frame);
  remove->setFixedSize(16, 16);
  remove->setIcon(QIcon(QStringLiteral(":/kovaImages/remove.fw.png")));
  remove->setStyleSheet(
      QStringLiteral("position:absolute;border:0px;border-radius:8px;width:16px;height:16px;padding:0;margin:0;"));
  remove->setObjectName(QString::number(index));
  remove->setCursor(QCursor(Qt::PointingHandCursor));
  static_cast<QGridLayout*>(frame->layout())->addWidget(remove, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  connect(remove, &QPushButton::clicked, this, &StartAppAddDialog::removeManualApp);
  return frame;
}

QFrame* StartAppAddDialog::createAddNewItem() {
  const QString name = QStringLiteral("frame_4");
  QFrame* frame = tileFrame(90, name, QStringLiteral("{border:0px solid #FFD42D;padding:1px;margin:3px;}"));
  auto* button = new QToolButton(frame);
  button->setFixedSize(52, 52);
  button->setIcon(QIcon(QStringLiteral(":/kovaImages/add_box.png")));
  button->setIconSize(QSize(48, 48));
  button->setStyleSheet(QStringLiteral("position:absolute;border:0px;"));
  button->setToolTip(tr("手工添加一个程序"));
  button->setCursor(QCursor(Qt::PointingHandCursor));
  static_cast<QGridLayout*>(frame->layout())->addWidget(button, 0, 0, Qt::AlignCenter);
  connect(button, &QToolButton::clicked, this, &StartAppAddDialog::addNewManualApp);
  return frame;
}

int StartAppAddDialog::senderIndex() const {
  QObject* s = sender();
  if (!s) return -1;
  bool ok = false;
  const int index = s->objectName().toInt(&ok, 10);
  return ok ? index : -1;
}

void StartAppAddDialog::addCandiApp() {
  if (addedApps.size() >= kMaxApps) {
    showInfoBox(tr("最多添加20个哟！"), 3);
    return;
  }
  const int i = senderIndex();
  if (i < 0 || i >= candiApps.size()) return;
  const AppRecord& app = candiApps[i];
  if (containsApp(addedApps, app))
    showInfoBox(tr("已存在"), 2);
  else
    addedApps.append(app);
  fillAddedApps(ui->scrollAreaAdded);
}

void StartAppAddDialog::addManualApp() {
  if (addedApps.size() >= kMaxApps) {
    showInfoBox(tr("最多添加20个哟！"), 3);
    return;
  }
  const int j = senderIndex() - candiApps.size();
  if (j < 0 || j >= manualApps.size()) return;
  addedApps.append(manualApps[j]);
  fillAddedApps(ui->scrollAreaAdded);
}

void StartAppAddDialog::removeAddedApp() {
  const int i = senderIndex();
  if (i < 0 || i >= addedApps.size()) return;
  addedApps.removeAt(i);
  fillAddedApps(ui->scrollAreaAdded);
}

void StartAppAddDialog::removeManualApp() {
  const int j = senderIndex() - candiApps.size();
  if (j < 0 || j >= manualApps.size()) return;
  AppHelper::instance()->removeManualApp(manualApps[j]);
  manualApps.removeAt(j);
  fillCandiApps(ui->scrollAreaCandi);
}

void StartAppAddDialog::addNewManualApp() {
  // The picker shows the machine's own folders; the chosen file is kept as a Windows path.
  const QString start = QString::fromStdString(platform::linuxPath(programFilesPath().toStdString()));
  QString path = pickOpenFile(QStringLiteral("*.exe"), start);
  if (path.size() <= 3) return;
  if (path.startsWith(QLatin1Char('/'))) path = QString::fromStdString(platform::windowsPath(path.toStdString()));
  path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  const AppRecord app = AppHelper::makeManualApp(path);
  manualApps.append(app);
  AppHelper::instance()->addManualApp(app);
  fillCandiApps(ui->scrollAreaCandi);
}

void StartAppAddDialog::on_pushButton_clicked() {
  QList<AppEntry> fingerEntries;
  for (const AppRecord& app : addedApps) fingerEntries << entryOf(app, true);
  const int userIndex = DbHelper::instance()->currentUser().userIndex;
  SettingsStore* store = SettingsStore::instance();
  store->setFingerApps(userIndex, hand, finger, fingerEntries);
  // Before the application list came, the hand-added list was not shown and stays as stored.
  if (listsTaken_) {
    QList<AppEntry> manualEntries;
    for (const AppRecord& app : manualApps) manualEntries << entryOf(app, false);
    store->setManualApps(manualEntries);
  }
  accept();
}

void StartAppAddDialog::updateImageList(QWidget* pWidget) {
  QWidget* old = ui->scrollAreaCandi->takeWidget();
  ui->scrollAreaCandi->setWidget(pWidget);
  delete old;
}

void StartAppAddDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    // The form's text names the left index finger; keep naming the finger being edited.
    if (finger != 0) setFingerText();
    // The add-by-hand tile is built in code, not by the form.
    if (QFrame* addTile = findChild<QFrame*>(QStringLiteral("frame_4")))
      for (QToolButton* b : addTile->findChildren<QToolButton*>()) b->setToolTip(tr("手工添加一个程序"));
    logRetranslated();
    return;
  }
  BaseDialog::changeEvent(event);
}

AppRecord StartAppAddDialog::findCandiAppByPath(const QString& path) const {
  for (const AppRecord& app : candiApps)
    if (app.appPath == path) return app;
  return AppRecord();
}

void StartAppAddDialog::setCandiShownByPath(QList<AppRecord>& list, const QString& path, bool flag) {
  for (AppRecord& app : list)
    if (app.appPath.compare(path, Qt::CaseInsensitive) == 0) app.shown = flag;
}

bool StartAppAddDialog::containsApp(const QList<AppRecord>& list, const AppRecord& app) {
  for (const AppRecord& a : list)
    if (a.appPath.compare(app.appPath, Qt::CaseInsensitive) == 0 &&
        a.args.compare(app.args, Qt::CaseInsensitive) == 0 && a.appName.compare(app.appName, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

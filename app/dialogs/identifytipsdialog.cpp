#include "app/dialogs/identifytipsdialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "app/dialogs/tipsresources.h"
#include "app/services/processhelper.h"
#include "ui_identifytipsdialog.h"

QList<AppRecord> g_identifiedApps;
int g_noAppHand = 0;
int g_noAppFinger = 0;
std::atomic<bool> g_skipAppAssociate{false};

namespace {
const QSize kSmallSize(238, 156);
const QSize kLargeSize(332, 499);
constexpr qreal kSmallOpacity = 0.8;
}  // namespace

IdentifyTipsDialog::IdentifyTipsDialog(QWidget* parent) : BaseDialog(parent), ui(new Ui::IdentifyTipsDialog) {
  initTipsResources();
  ui->setupUi(this);

  setWindowOpacity(kSmallOpacity);
  setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  resize(kSmallSize);

  moveToScreenCenter();
  hideTitleBar();

  initFrames();
}

IdentifyTipsDialog::~IdentifyTipsDialog() = default;

void IdentifyTipsDialog::initFrames() {
  frames << ui->frameIdentify << ui->frameOpenApp << ui->frameNoApp << ui->frameNoFp << ui->frameIdentifyFailed;
  showFrame(QStringLiteral("frameIdentify"));
  for (QPushButton* b : {ui->LoginBtn_2, ui->LoginBtn_3, ui->regBtnLater, ui->regNowBtn})
    b->setCursor(Qt::PointingHandCursor);
}

void IdentifyTipsDialog::showSelf(QPoint pos, QString frameName) {
  Q_UNUSED(pos);
  if (frameName.isEmpty()) {
    hide();
    return;
  }
  if (frameName == QLatin1String("frameOpenApp")) fillOpeningApps();

  if (frameName == QLatin1String("frameNoApp") || frameName == QLatin1String("frameNoFp")) {
    setWindowOpacity(1.0);
    resize(kLargeSize);
  } else {
    setWindowOpacity(kSmallOpacity);
    resize(kSmallSize);
  }
  showFrame(frameName);
  moveToScreenCenter();
  show();

  ProcessHelper().killScreenSaver();
}

void IdentifyTipsDialog::fillOpeningApps() {
  const QList<AppRecord> apps = g_identifiedApps;
  const int count = apps.size();
  if (count < 1) return;

  ui->openingTips->setText(tr("正在打开%1个软件").arg(count));
  clearIconLayout();

  const int n = std::min(count, kMaxIcons);
  ui->iconLayout->addStretch();
  for (int i = 0; i < n; ++i) {
    auto* icon = new QLabel(ui->horizontalLayoutWidget);
    const AppRecord& app = apps.at(i);
    icon->setPixmap(QPixmap::fromImage(app.icon.isNull() ? AppHelper::loadAppIcon(app) : app.icon));
    ui->iconLayout->addWidget(icon);
  }
  ui->iconLayout->addStretch();
  ui->iconLayout->setSpacing(5);
}

void IdentifyTipsDialog::clearIconLayout() {
  while (QLayoutItem* item = ui->iconLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The previous icons go with their item.
      w->setParent(nullptr);
      delete w;
    }
    delete item;
  }
}

void IdentifyTipsDialog::on_LoginBtn_2_clicked() {
  hide();
  delayShort();
  emit s_showAppMrgDlg(g_noAppHand, g_noAppFinger);
}

void IdentifyTipsDialog::on_LoginBtn_3_clicked() {
  g_skipAppAssociate = true;
  hide();
}

void IdentifyTipsDialog::on_regBtnLater_clicked() { hide(); }

void IdentifyTipsDialog::on_regNowBtn_clicked() {
  hide();
  delayShort();
  emit s_showControlCenterDlg();
}

void IdentifyTipsDialog::changeEvent(QEvent* event) {
  if (retranslateOnLanguageChange(ui.data(), event)) return;
  QWidget::changeEvent(event);
}

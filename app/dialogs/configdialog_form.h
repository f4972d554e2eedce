// The form of the settings window, built in code: its widgets, their geometry and styles, and
// the texts that retranslateUi applies again on a language change (context "ConfigDialog").
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSize>
#include <QSizePolicy>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

class ConfigDialog {
  Q_DECLARE_TR_FUNCTIONS(ConfigDialog)

 public:
  QFrame* frameMain;
  QFrame* frameNav;
  QVBoxLayout* verticalLayout;
  QPushButton *btnAccount, *btnCfg, *btnUpgrade, *btnHelp, *btnAbout, *pushButton;
  QFrame* frameCfg;
  QLabel *label, *label_2, *label_4, *label_12;
  QCheckBox *autoRunCheckBox, *checkUpgradeCheckBox;
  QComboBox* cboxMultiLang;
  QFrame* frameUpgrade;
  QLabel *label_8, *label_9, *label_10;
  QFrame* frameUpgrade2;
  QLabel *label_11, *labelVersion, *labelReleaseDate, *label_5, *newVersionNo, *label_14, *newVersionReleaseDate;
  QFrame* line;
  QTextBrowser* newVersionNote;
  QPushButton *goDownloadBtn, *ignoreBtn;
  QFrame* frameHelp;
  QPushButton* pushButton_5;
  QLabel* label_21;
  QFrame* frameAbout;
  QLabel *label_19, *label_20;
  QFrame* frameAccount;
  QFrame* frameLogo2;
  QLabel* labelAccount;
  QLineEdit *editPsw, *editPsw_2;
  QPushButton* modifyPswBtn;
  QLabel *modifyPswTips, *label_22;

  void setupUi(QWidget* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("ConfigDialog"));
    dialog->setFont(font(8, false));

    frameMain = new QFrame(dialog);
    frameMain->setObjectName(QStringLiteral("frameMain"));
    frameMain->setGeometry(0, 32, 750, 568);
    frameMain->setFrameShape(QFrame::StyledPanel);
    frameMain->setFrameShadow(QFrame::Raised);
    frameMain->setStyleSheet(QStringLiteral("#frameMain{background-image: url(:/kovaImages/otherCfgBg.fw.png);}"));

    frameNav = new QFrame(frameMain);
    frameNav->setObjectName(QStringLiteral("frameNav"));
    frameNav->setGeometry(0, 51, 133, 461);
    frameNav->setStyleSheet(QString::fromUtf8(
        "#frameNav{\n\tborder:0px;\n\tborder-right:1px solid #FFD32D;\n}\n\n#frameNav QPushButton{\n border:0px;\n"
        "  background-color:rgba(255,255,255,0);\n font-size:14px;\n\n}\n\n#frameNav QPushButton:checked,"
        "QPushButton:hover{\n color:#FFD32D;\n background-color:rgba(255,255,255,0)\n}"));
    verticalLayout = new QVBoxLayout(frameNav);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(1, 1, 1, -1);
    btnAccount = navButton("btnAccount");
    btnCfg = navButton("btnCfg");
    btnUpgrade = navButton("btnUpgrade");
    btnHelp = navButton("btnHelp");
    btnAbout = navButton("btnAbout");
    pushButton = new QPushButton(frameNav);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    QSizePolicy fill(QSizePolicy::Minimum, QSizePolicy::Expanding);
    pushButton->setSizePolicy(fill);
    verticalLayout->addWidget(pushButton);

    frameCfg = page(dialog, "frameCfg", 541, 301);
    frameCfg->setStyleSheet(QStringLiteral("border:0px"));
    label = labelAt(frameCfg, "label", 20, 0, 501, 41, font(9, false));
    label_2 = labelAt(frameCfg, "label_2", 30, 60, 231, 27);
    autoRunCheckBox = checkAt(frameCfg, "autoRunCheckBox", 340, 60, 91, 33);
    label_4 = labelAt(frameCfg, "label_4", 10, 120, 251, 27);
    checkUpgradeCheckBox = checkAt(frameCfg, "checkUpgradeCheckBox", 340, 120, 91, 33);
    label_12 = labelAt(frameCfg, "label_12", 10, 180, 251, 27);
    cboxMultiLang = new QComboBox(frameCfg);
    cboxMultiLang->setObjectName(QStringLiteral("cboxMultiLang"));
    cboxMultiLang->setGeometry(340, 180, 141, 31);
    cboxMultiLang->setStyleSheet(QStringLiteral("QComboBox::item {\n  height: 35px; \n}"));
    cboxMultiLang->setIconSize(QSize(16, 32));

    frameUpgrade = page(dialog, "frameUpgrade", 541, 341);
    label_8 = labelAt(frameUpgrade, "label_8", 0, 0, 541, 41, font(9, true));
    label_9 = labelAt(frameUpgrade, "label_9", 10, 120, 521, 20);
    label_10 = labelAt(frameUpgrade, "label_10", 10, 160, 521, 20);

    frameUpgrade2 = page(dialog, "frameUpgrade2", 541, 341);
    label_11 = labelAt(frameUpgrade2, "label_11", 0, 0, 541, 41, font(9, true));
    labelVersion = labelAt(frameUpgrade2, "labelVersion", 10, 40, 521, 27);
    labelReleaseDate = labelAt(frameUpgrade2, "labelReleaseDate", 10, 70, 521, 27);
    line = new QFrame(frameUpgrade2);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(20, 110, 500, 3);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    label_5 = labelAt(frameUpgrade2, "label_5", 10, 126, 101, 16);
    newVersionNo = labelAt(frameUpgrade2, "newVersionNo", 110, 122, 81, 20);
    label_14 = labelAt(frameUpgrade2, "label_14", 337, 120, 101, 20);
    newVersionReleaseDate = labelAt(frameUpgrade2, "newVersionReleaseDate", 440, 120, 91, 20);
    newVersionNote = new QTextBrowser(frameUpgrade2);
    newVersionNote->setObjectName(QStringLiteral("newVersionNote"));
    newVersionNote->setGeometry(20, 150, 501, 151);
    newVersionNote->setStyleSheet(QStringLiteral("border:1px solid silver;\nbackground-color: rgb(255, 255, 255);"));
    goDownloadBtn = buttonAt(frameUpgrade2, "goDownloadBtn", 110, 310, 151, 32);
    ignoreBtn = buttonAt(frameUpgrade2, "ignoreBtn", 300, 310, 161, 32);
    goDownloadBtn->setStyleSheet(QStringLiteral("background-color: #FFD42D;\n"));
    ignoreBtn->setStyleSheet(QStringLiteral("background-color: #FFD42D;\n"));

    frameHelp = page(dialog, "frameHelp", 541, 341);
    pushButton_5 = buttonAt(frameHelp, "pushButton_5", 20, 30, 501, 32);
    label_21 = labelAt(frameHelp, "label_21", 10, 80, 521, 81);
    label_21->setWordWrap(true);

    frameAbout = page(dialog, "frameAbout", 541, 341);
    label_19 = labelAt(frameAbout, "label_19", 0, 50, 541, 41, font(9, true));
    label_20 = labelAt(frameAbout, "label_20", 10, 270, 521, 20);

    frameAccount = page(dialog, "frameAccount", 540, 471);
    frameLogo2 = new QFrame(frameAccount);
    frameLogo2->setObjectName(QStringLiteral("frameLogo2"));
    frameLogo2->setGeometry(207, 20, 125, 146);
    frameLogo2->setStyleSheet(QStringLiteral("border-image: url(:/kovaImages/logo2.png);\nbackground-color:#FFD42D;"));
    labelAccount = labelAt(frameAccount, "labelAccount", 0, 180, 540, 71, font(12, true));
    labelAccount->setAlignment(Qt::AlignCenter);
    editPsw = editAt(frameAccount, "editPsw", 140, 250);
    editPsw_2 = editAt(frameAccount, "editPsw_2", 140, 310);
    modifyPswBtn = buttonAt(frameAccount, "modifyPswBtn", 190, 370, 151, 32);
    modifyPswBtn->setStyleSheet(QStringLiteral("background-color: #FFD42D;\n"));
    modifyPswTips = labelAt(frameAccount, "modifyPswTips", 0, 410, 541, 31);
    modifyPswTips->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    modifyPswTips->setAlignment(Qt::AlignCenter);
    label_22 = labelAt(frameAccount, "label_22", 10, 420, 521, 51);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
  }

  void retranslateUi(QWidget* dialog) {
    dialog->setWindowTitle(tr("Dialog"));
    btnAccount->setText(tr("账号信息"));
    btnCfg->setText(tr("通用设置"));
    btnUpgrade->setText(tr("版本升级"));
    btnHelp->setText(tr("帮助"));
    btnAbout->setText(tr("关于"));
    pushButton->setText(QString());
    label->setText(tr("设置页面"));
    label_2->setText(tr("开机自动运行"));
    autoRunCheckBox->setText(QString());
    label_4->setText(tr("新版本提示升级"));
    checkUpgradeCheckBox->setText(QString());
    label_12->setText(tr("显示语言"));
    label_8->setText(tr("当前已经是最新版本！"));
    label_9->setText(tr("版本号：20190101"));
    label_10->setText(tr("更新时间：2019-01-01"));
    label_11->setText(tr("当前不是最新版本，建议您升级到最新！"));
    labelVersion->setText(tr("20190101"));
    labelReleaseDate->setText(tr("更新时间：2019-01-01"));
    label_5->setText(tr("最新版本号："));
    newVersionNo->setText(tr("xx.xx.xxx"));
    label_14->setText(tr("发布时间："));
    newVersionReleaseDate->setText(tr("20xx-xx-xx "));
    goDownloadBtn->setText(tr("立即升级"));
    ignoreBtn->setText(tr("跳过该版本"));
    pushButton_5->setText(tr("查看帮助"));
    label_21->setText(tr("欢迎您提出宝贵的意见和建议，请发送邮件至 support@kovatech.invalid 与我们联系。"));
    label_19->setText(tr("KOVATech 科技有限公司 版权所有"));
    label_20->setText(QString());
    labelAccount->setText(tr("Admin"));
    editPsw->setPlaceholderText(tr("请输入电脑登录密码"));
    editPsw_2->setPlaceholderText(tr("确认电脑登录密码"));
    modifyPswBtn->setText(tr("更新密码"));
    modifyPswTips->setText(QString());
    label_22->setText(tr("注意：如果修改了电脑密码，需要在此更新电脑密码"));
  }

 private:
  static QFont font(int points, bool bold) {
    QFont f;
    f.setFamily(QString::fromUtf8("微软雅黑"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
  }
  QPushButton* navButton(const char* name) {
    auto* b = new QPushButton(frameNav);
    b->setObjectName(QLatin1String(name));
    b->setMinimumHeight(54);
    b->setCheckable(true);
    b->setStyleSheet(QStringLiteral("font-size:12px;\n"));
    verticalLayout->addWidget(b);
    return b;
  }
  static QFrame* page(QWidget* dialog, const char* name, int w, int h) {
    auto* f = new QFrame(dialog);
    f->setObjectName(QLatin1String(name));
    f->resize(w, h);
    return f;
  }
  static QLabel* labelAt(QWidget* parent, const char* name, int x, int y, int w, int h, const QFont& f = font(8, false)) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    l->setFont(f);
    return l;
  }
  static QCheckBox* checkAt(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(x, y, w, h);
    return c;
  }
  static QPushButton* buttonAt(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, h);
    return b;
  }
  static QLineEdit* editAt(QWidget* parent, const char* name, int x, int y) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, 252, 41);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(32767);
    e->setStyleSheet(QStringLiteral("border:0px;\nborder-bottom:1px solid #FFE599;\nbackground-color: rgb(255, 255, 255);"));
    return e;
  }
};

}  // namespace Ui

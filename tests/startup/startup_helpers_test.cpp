// The start-up helpers in the test process: the command line, the application style sheet (the
// real one, drawn at build time, and a missing one), the resources it refers to, and the login
// window's registration as a session window that a second start finds and wakes.
#include "app/main/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

#include "app/kit/basedialog.h"
#include "app/kit/kitdefaults.h"
#include "app/kit/kitinputbox.h"
#include "app/kit/kitmessagebox.h"
#include "app/kit/kitwidget.h"
#include "app/shell/myfpdeviceeventfilter.h"
#include "app/shell/sessionmessagepump.h"
#include "platform/machinelog.h"
#include "platform/sessionwindow.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/qt_modal.h"
#include "tests/support/qt_wait.h"

namespace {

using testsupport::waitUntil;

QString sourceFile(const char* relative) {
  QFile f(QStringLiteral(TESSALY_SOURCE_DIR "/") + QLatin1String(relative));
  return f.open(QFile::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Counts the polish each watched widget receives.
class PolishCount : public QObject {
 public:
  std::map<QObject*, int> count;
  void watch(QWidget* w) {
    w->installEventFilter(this);
    count[w] = 0;
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Polish) ++count[o];
    return false;
  }
};

TEST(HeldPolish, HiddenWindowsArePolishedOnlyAfterTheReleaseAndAShownOneByItsShow) {
  PolishCount polish;
  auto* hidden = new QWidget();
  auto* child = new QLabel(QStringLiteral("x"), hidden);
  child->setStyleSheet(QStringLiteral("QLabel{font-size:31px;}"));
  auto* shownLater = new QWidget();
  auto* gone = new QWidget();
  QWidget visible;
  visible.show();
  for (QWidget* w : {hidden, static_cast<QWidget*>(child), shownLater, gone}) polish.watch(w);

  const QList<QPointer<QWidget>> held = holdBackPolish();
  EXPECT_TRUE(held.contains(hidden));
  EXPECT_TRUE(held.contains(shownLater));
  EXPECT_FALSE(held.contains(&visible)) << "a shown window has been polished already";
  EXPECT_FALSE(held.contains(child)) << "only windows";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
  EXPECT_EQ(polish.count[hidden], 0);
  EXPECT_EQ(polish.count[child], 0);
  EXPECT_NE(child->font().pixelSize(), 31) << "its style is not applied yet";

  shownLater->show();
  EXPECT_EQ(polish.count[shownLater], 1) << "a window shown meanwhile is polished by its show";
  delete gone;

  releasePolish(held);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
  EXPECT_EQ(polish.count[hidden], 1);
  EXPECT_EQ(polish.count[child], 1) << "the window's polish covers its children";
  EXPECT_EQ(child->font().pixelSize(), 31);
  EXPECT_EQ(polish.count[shownLater], 1) << "polished once";
  delete hidden;
  delete shownLater;
}

// A title bar no longer makes the kit's boxes; a box made after it, and one made before the
// next title bar, show that title bar's icon.
TEST(PreparedKit, TheBoxesTakeTheTitleIconOfTheLatestTitleBar) {
  prepareKit();
  auto icons = [] {
    std::vector<QLabel*> labels;
    for (QWidget* box :
         {static_cast<QWidget*>(KitMessageBox::instance()), static_cast<QWidget*>(KitInputBox::instance())})
      labels.push_back(box->findChild<QLabel*>(QStringLiteral("labIco")));
    return labels;
  };
  const QChar glyph(0xF0E0);
  KitDefaults::titleIconGlyph = glyph;
  KitWidget window;
  EXPECT_EQ(KitMessageBox::existing(), nullptr);
  EXPECT_EQ(KitInputBox::existing(), nullptr);

  prepareKitBoxes();
  for (QLabel* icon : icons()) {
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->text(), QString(glyph));
    EXPECT_EQ(icon->font().family(), QStringLiteral("FontAwesome"));
    EXPECT_EQ(icon->font().pointSize(), 11) << "the title bar's size";
  }
  EXPECT_EQ(KitMessageBox::existing(), KitMessageBox::instance());
  EXPECT_EQ(KitInputBox::existing(), KitInputBox::instance());

  const QChar other(0xF015);
  window.setIconMain(other, 13);
  for (QLabel* icon : icons()) {
    EXPECT_EQ(icon->text(), QString(other));
    EXPECT_EQ(icon->font().pointSize(), 13);
  }
}

TEST(StartupArg, OnlyTheExactWordCounts) {
  struct Case {
    std::vector<const char*> args;
    bool startup;
  } cases[] = {
      {{"Tessaly"}, false},
      {{"Tessaly", "startup"}, true},
      {{"Tessaly", "Startup"}, false},
      {{"Tessaly", "-startup"}, false},
      {{"Tessaly", "STARTUP"}, false},
      {{"Tessaly", "startup "}, false},
      {{"Tessaly", "startups"}, false},
      {{"Tessaly", "startup", "x"}, true},
      {{"Tessaly", "", "startup"}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    EXPECT_EQ(isStartupArg(static_cast<int>(argv.size()), argv.data()), c.startup)
        << (argv.size() > 1 ? argv[1] : "(none)");
  }
}

TEST(StyleSheet, TheThemeBeginsWithThePaletteRuleAndHoldsTheKitsRules) {
  QFile f(QStringLiteral(":/qss/flatyellow.css"));
  ASSERT_TRUE(f.open(QFile::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("QPalette{background:#FFD42D;}*{outline:0px;color:#000000;}"));
  EXPECT_EQ(bytes.mid(20, 7), QByteArray("#FFD42D"));
  for (char c : bytes) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "ASCII only";
  // Every rule of the kit's own sheet is in the theme.
  QString kit = sourceFile("app/kit/qss/kit.css");
  kit.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
  const QString theme = QString::fromLatin1(bytes);
  for (const QString& rule : kit.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
    if (rule.trimmed().isEmpty()) continue;
    EXPECT_TRUE(theme.contains(rule.trimmed())) << rule.trimmed().toStdString();
  }
}

TEST(StyleSheet, EveryPictureItNamesIsAResource) {
  registerWindowResources();
  QFile f(QStringLiteral(":/qss/flatyellow.css"));
  ASSERT_TRUE(f.open(QFile::ReadOnly));
  const QString theme = QString::fromLatin1(f.readAll());
  QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("url\\((:[^)]+)\\)")).globalMatch(theme);
  int named = 0;
  while (it.hasNext()) {
    const QString path = it.next().captured(1);
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    ++named;
  }
  EXPECT_GT(named, 10);
  for (const char* path : {":/kovaImages/checked.fw.png", ":/kovaImages/unchecked.fw.png"})
    EXPECT_FALSE(QPixmap(QLatin1String(path)).isNull()) << path;
}

TEST(StyleSheet, TheThemeSetsThePaletteAndTheSheet) {
  ASSERT_TRUE(applyStyleSheet(QStringLiteral(":qss/flatyellow.css")));
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor("#FFD42D"));
  EXPECT_TRUE(qApp->styleSheet().startsWith(QStringLiteral("QPalette{background:#FFD42D;}")));
  qApp->setStyleSheet(QString());
}

TEST(StyleSheet, AMissingSheetGivesOneWarningBoxAndTheStartGoesOn) {
  const QPalette before = qApp->palette();
  int boxes = 0;
  QString title, text;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  testsupport::WhenShown<QMessageBox> answer(
      [&](QMessageBox* box) {
        ++boxes;
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        defaultButton = box->standardButton(box->defaultButton());
        box->button(QMessageBox::No)->click();  // the answer is not used
      },
      testsupport::Watch().everyTime());
  EXPECT_FALSE(applyStyleSheet(QStringLiteral(":qss/missing.css")));
  answer.stop();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(title, QString("warning"));
  EXPECT_EQ(text, QString("style file open failed"));
  EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(defaultButton, QMessageBox::Yes);
  EXPECT_EQ(qApp->styleSheet(), QString());
  EXPECT_EQ(qApp->palette(), before);
}

TEST(LoginPictures, TheAnimationsAndTheProductPictureAreThere) {
  registerWindowResources();
  for (const char* gif : {":/kovaImages/reg-ready.gif", ":/kovaImages/reg-ing.gif", ":/kovaImages/reg-fail.gif",
                          ":/kovaImages/reg-succ.gif"}) {
    QMovie movie{QString::fromLatin1(gif)};
    EXPECT_TRUE(movie.isValid()) << gif;
    EXPECT_GT(movie.frameCount(), 1) << gif;
    movie.jumpToFrame(0);
    EXPECT_EQ(movie.currentImage().size(), QSize(177, 102)) << gif;
    EXPECT_EQ(movie.currentImage().pixelColor(1, 1), QColor("#FFD42D")) << gif << ": the page's own colour";
  }
  EXPECT_EQ(QPixmap(":/kovaImages/underLogonBtn.fw.png").size(), QSize(189, 110));
  EXPECT_FALSE(QPixmap(":/kovaImages/Velorin.png").isNull());
  EXPECT_FALSE(QPixmap(":/kovaImages/logo2.png").isNull());
  EXPECT_FALSE(QPixmap(":/kovaImages/quit.png").isNull());
}

// The login window's registration is a session window: found by its title (also after the
// title changed), woken with WM_SHOW_UP through the native event filters, gone with it.
TEST(SessionWindow, TheLoginWindowsRegistrationIsFoundByTitleAndWoken) {
  testsupport::TempMachine machine;
  QWidget window;
  window.setWindowTitle(BaseDialog::markerTitle());
  const std::string marker = BaseDialog::markerTitle().toStdString();
  EXPECT_FALSE(platform::findWindow(marker).valid());
  {
    SessionMessagePump pump;
    ASSERT_TRUE(pump.start());
    pump.followWindowTitle(&window);
    const platform::SessionWindow found = platform::findWindow(marker);
    ASSERT_TRUE(found.valid());
    QSignalSpy delivered(&pump, &SessionMessagePump::messageDelivered);
    EXPECT_TRUE(platform::postWindowMessage(found, WM_SHOW_UP, 0, 0));
    ASSERT_TRUE(waitUntil([&] { return delivered.count() == 1; }));
    EXPECT_EQ(delivered.at(0).at(0).toUInt(), WM_SHOW_UP);
    const std::vector<std::string> log = platform::readMachineLog("session");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "post window=" + found.name + " title=" + marker + " msg=0x0464 wparam=0 lparam=0 delivered=1");

    window.setWindowTitle(QStringLiteral("MainDialog"));
    EXPECT_FALSE(platform::findWindow(marker).valid());
    EXPECT_TRUE(platform::findWindow("MainDialog").valid());
    window.setWindowTitle(BaseDialog::markerTitle());
    EXPECT_TRUE(platform::findWindow(marker).valid());
    EXPECT_FALSE(platform::findWindow(marker.substr(1)).valid()) << "the title must match whole";
  }
  EXPECT_FALSE(platform::findWindow(marker).valid()) << "the window goes with its registration";
}

TEST(SessionWindow, WakingWithoutARunningCopyPostsNothing) {
  testsupport::TempMachine machine;
  activatePreInstance();
  const std::vector<std::string> log = platform::readMachineLog("session");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "find window title=" + BaseDialog::markerTitle().toStdString() + " found=0");
}

}  // namespace

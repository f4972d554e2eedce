// The application list dialog of a finger on an installed machine: the candidates come from
// real shortcuts put on the machine with tessaly-machine, the finger's group and the hand-added
// programs from the real settings file, which the tests read back through a store of their own.
#include "app/dialogs/startappadddialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/kit/kitmessagebox.h"
#include "app/services/apphelper.h"
#include "app/services/controlcenterbo.h"
#include "app/services/settingsstore.h"
#include "platform/files.h"
#include "platform/machinelog.h"
#include "platform/paths.h"
#include "tests/service/service_fixture.h"
#include "tests/support/qt_log.h"
#include "tests/support/qt_modal.h"
#include "tests/support/qt_wait.h"
#include "tests/support/shelllink_writer.h"

namespace {

const std::string kDesktop = "C:\\Users\\alice\\Desktop";

AppEntry entry(const QString& path, const QString& name, const QString& args = QString()) {
  AppEntry e;
  e.insert("appPath", path);
  e.insert("appName", name);
  e.insert("iconPath", "");
  e.insert("iconIndex", "");
  e.insert("args", args);
  return e;
}

// The texts of the information boxes open now.
QStringList infoBoxTexts() {
  QStringList texts;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<KitMessageBox*>(w);
    if (!box || !box->isVisible()) continue;
    for (QLabel* l : box->findChildren<QLabel*>()) texts << l->text();
  }
  return texts;
}

void closeInfoBoxes() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<KitMessageBox*>(w)) w->close();
  QApplication::processEvents();
}

class AppsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { store_ = std::make_unique<SettingsStore>(QString::fromStdString(m_.folder)); }
  void TearDown() override { closeInfoBoxes(); }

  // A program file on the machine, with a red icon beside it.
  std::string exe(const std::string& windowsPath) {
    const std::string path = platform::linuxPath(windowsPath);
    platform::makeFolders(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n";
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    EXPECT_TRUE(icon.save(QString::fromStdString(path + ".ico"), "ICO"));
    return windowsPath;
  }
  // A desktop shortcut to a new program, put on the machine as an installation does.
  void shortcut(const std::string& name, const std::string& target, const std::string& args = std::string()) {
    exe(target);
    std::vector<std::string> a{"shortcut", kDesktop + "\\" + name + ".lnk", target};
    if (!args.empty()) a.insert(a.end(), {"--args", args});
    std::string out;
    ASSERT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-machine"), a, &out), 0) << out;
  }
  // Sets the finger and waits for the application list to come into the dialog (the add-by-hand
  // tile closes its candidates).
  static void setFinger(StartAppAddDialog& d, const char* hand, const char* finger) {
    d.setFinger(hand, finger);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tile(d, "frame_4") != nullptr; }, testsupport::kWorkerWaitMs));
  }
  // The finger's group as the settings file holds it now.
  QList<AppEntry> stored(int slot, int hand, int finger) {
    store_->reload();
    return store_->fingerApps(slot, hand, finger);
  }

  // Tiles: the frame of an object name and its cell in its area's grid.
  static QFrame* tile(StartAppAddDialog& d, const QString& name) { return d.findChild<QFrame*>(name); }
  static std::pair<int, int> cell(QFrame* frame) {
    auto* grid = qobject_cast<QGridLayout*>(frame->parentWidget()->layout());
    int row = -1, col = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(frame), &row, &col, &rs, &cs);
    return {row, col};
  }
  static QAbstractButton* button(StartAppAddDialog& d, const QString& frame, const QString& name) {
    QFrame* f = tile(d, frame);
    if (!f) return nullptr;
    for (QAbstractButton* b : f->findChildren<QAbstractButton*>())
      if (b->objectName() == name) return b;
    return nullptr;
  }
  static QAbstractButton* removeButton(StartAppAddDialog& d, const QString& frame, const QString& name) {
    QFrame* f = tile(d, frame);
    for (QAbstractButton* b : f->findChildren<QAbstractButton*>())
      if (b->objectName() == name && b->size() == QSize(16, 16)) return b;
    return nullptr;
  }
  static QStringList names(const QList<AppRecord>& list) {
    QStringList n;
    for (const AppRecord& a : list) n << a.appName;
    return n;
  }
  static QStringList tilesOf(QScrollArea* area) {
    QStringList n;
    for (QFrame* f : area->widget()->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) n << f->objectName();
    return n;
  }

  testsupport::InstalledMachine m_{testsupport::Install().users()};
  std::unique_ptr<SettingsStore> store_;
};

TEST_F(AppsDialogTest, ListsFilledFromTheMachine) {
  shortcut("Calc", "C:\\Tools\\calc.exe");
  shortcut("Paint", "C:\\Tools\\paint.exe", "/new");
  SettingsStore::instance()->setManualApps({entry("C:\\Mine\\game.exe", "game")});
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 1, 3, {entry("C:\\Tools\\paint.exe", "Paint", "/new")});

  StartAppAddDialog d;
  setFinger(d, "1", "3");
  d.show();
  EXPECT_EQ(d.windowTitle(), QString("Dialog"));
  EXPECT_EQ(d.size(), QSize(750, 623));
  EXPECT_TRUE(d.windowFlags() & Qt::Tool);
  EXPECT_EQ(d.findChild<QLabel*>("labelCurFinger")->text(), QString("您的右手中指已可启动以下软件:"));

  EXPECT_EQ(names(d.candiList()), QStringList({"Calc", "Paint"}));
  EXPECT_EQ(names(d.manualList()), QStringList({"game"}));
  ASSERT_EQ(d.addedAppCount(), 1);
  EXPECT_EQ(d.addedList()[0].appPath, QString("C:\\Tools\\paint.exe"));
  EXPECT_EQ(d.addedList()[0].icon.pixelColor(16, 16), QColor(Qt::red));  // its icon file beside it

  auto* added = d.findChild<QScrollArea*>("scrollAreaAdded");
  auto* candi = d.findChild<QScrollArea*>("scrollAreaCandi");
  EXPECT_EQ(tilesOf(added), QStringList({"frame0_1"}));
  EXPECT_EQ(tilesOf(candi), QStringList({"frame0_2", "frame1_2", "frame2_3", "frame_4"}));
  EXPECT_EQ(cell(tile(d, "frame_4")), std::make_pair(0, 3));
  EXPECT_EQ(tile(d, "frame1_2")->size(), QSize(90, 90));
  QAbstractButton* paint = button(d, "frame1_2", "1");
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->toolTip(), QString("Paint\nC:\\Tools\\paint.exe"));
  EXPECT_TRUE(removeButton(d, "frame2_3", "2"));  // hand-added tiles can be removed
  EXPECT_FALSE(removeButton(d, "frame1_2", "1"));
}

TEST_F(AppsDialogTest, AddAndRemoveThenStoreUnderTheFingersGroup) {
  shortcut("Calc", "C:\\Tools\\calc.exe");
  shortcut("Paint", "C:\\Tools\\paint.exe", "/new");
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 0, 2, {entry("C:\\Other\\keep.exe", "keep")});

  StartAppAddDialog d;
  setFinger(d, "0", "4");
  d.show();
  EXPECT_EQ(d.addedAppCount(), 0);  // another finger's group is not this one's
  button(d, "frame1_2", "1")->click();
  button(d, "frame0_2", "0")->click();
  EXPECT_EQ(names(d.addedList()), QStringList({"Paint", "Calc"}));

  // The same candidate again: refused with a box.
  button(d, "frame0_2", "0")->click();
  EXPECT_EQ(d.addedAppCount(), 2);
  EXPECT_TRUE(infoBoxTexts().contains("已存在"));
  closeInfoBoxes();

  // Removing the first tile renumbers the rest.
  removeButton(d, "frame0_1", "0")->click();
  EXPECT_EQ(names(d.addedList()), QStringList({"Calc"}));
  EXPECT_TRUE(tile(d, "frame0_1"));
  EXPECT_FALSE(tile(d, "frame1_1"));
  button(d, "frame1_2", "1")->click();

  QTimer::singleShot(0, &d, [&] { d.findChild<QPushButton*>("pushButton")->click(); });
  EXPECT_EQ(d.exec(), QDialog::Accepted);

  QList<AppEntry> group = stored(m_.aliceSlot, 0, 4);
  ASSERT_EQ(group.size(), 2);
  EXPECT_EQ(group[0].value("appPath"), QString("C:\\Tools\\calc.exe"));
  EXPECT_EQ(group[0].value("appName"), QString("Calc"));
  EXPECT_EQ(group[1].value("appPath"), QString("C:\\Tools\\paint.exe"));
  EXPECT_EQ(group[1].value("args"), QString("/new"));
  EXPECT_EQ(stored(m_.aliceSlot, 0, 2).size(), 1);  // the other finger is untouched
  EXPECT_TRUE(stored(m_.bobSlot, 0, 4).isEmpty());  // and so is the other user

  // Opened again, the dialog shows what was stored.
  StartAppAddDialog again;
  setFinger(again, "0", "4");
  EXPECT_EQ(names(again.addedList()), QStringList({"Calc", "Paint"}));
}

TEST_F(AppsDialogTest, EmptyFingerStoresAnEmptyGroup) {
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 1, 1, {entry("C:\\Tools\\calc.exe", "Calc")});
  StartAppAddDialog d;
  setFinger(d, "1", "1");
  d.show();
  ASSERT_EQ(d.addedAppCount(), 1);
  removeButton(d, "frame0_1", "0")->click();
  d.findChild<QPushButton*>("pushButton")->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.addedAppCount(), 0);
  EXPECT_TRUE(stored(m_.aliceSlot, 1, 1).isEmpty());
}

TEST_F(AppsDialogTest, TwentyProgramsAtMost) {
  shortcut("Calc", "C:\\Tools\\calc.exe");
  SettingsStore::instance()->setManualApps({entry("C:\\Mine\\game.exe", "game")});
  QList<AppEntry> twenty;
  for (int i = 0; i < 20; ++i) twenty << entry(QString("C:\\Apps\\p%1.exe").arg(i), QString("p%1").arg(i));
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 0, 1, twenty);

  StartAppAddDialog d;
  setFinger(d, "0", "1");
  d.show();
  ASSERT_EQ(d.addedAppCount(), 20);
  // Ten tiles a row: the eleventh starts the second row.
  EXPECT_EQ(cell(tile(d, "frame9_1")), std::make_pair(0, 9));
  EXPECT_EQ(cell(tile(d, "frame10_1")), std::make_pair(1, 0));

  for (const char* frame : {"frame0_2", "frame1_3"}) {
    button(d, frame, frame == std::string("frame0_2") ? "0" : "1")->click();
    EXPECT_EQ(d.addedAppCount(), 20) << frame;
    EXPECT_TRUE(infoBoxTexts().contains("最多添加20个哟！")) << frame;
    closeInfoBoxes();
  }

  removeButton(d, "frame5_1", "5")->click();
  EXPECT_EQ(d.addedAppCount(), 19);
  button(d, "frame1_3", "1")->click();
  EXPECT_EQ(d.addedAppCount(), 20);
  EXPECT_EQ(d.addedList().last().appName, QString("game"));
  EXPECT_TRUE(infoBoxTexts().isEmpty());
  d.findChild<QPushButton*>("pushButton")->click();
  QList<AppEntry> group = stored(m_.aliceSlot, 0, 1);
  ASSERT_EQ(group.size(), 20);
  EXPECT_EQ(group[5].value("appName"), QString("p6"));
  EXPECT_EQ(group[19].value("appPath"), QString("C:\\Mine\\game.exe"));
}

TEST_F(AppsDialogTest, DuplicateCandidateIgnoresLetterCase) {
  shortcut("Paint", "C:\\Tools\\paint.exe", "/new");
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 1, 2, {entry("c:\\TOOLS\\PAINT.EXE", "PAINT", "/NEW")});
  StartAppAddDialog d;
  setFinger(d, "1", "2");
  d.show();
  button(d, "frame0_2", "0")->click();
  EXPECT_EQ(d.addedAppCount(), 1);
  EXPECT_TRUE(infoBoxTexts().contains("已存在"));
  closeInfoBoxes();

  // Other arguments make another program.
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 1, 2, {entry("C:\\Tools\\paint.exe", "Paint", "/old")});
  StartAppAddDialog d2;
  setFinger(d2, "1", "2");
  button(d2, "frame0_2", "0")->click();
  EXPECT_EQ(d2.addedAppCount(), 2);
}

TEST_F(AppsDialogTest, CancelStoresNothing) {
  shortcut("Calc", "C:\\Tools\\calc.exe");
  SettingsStore::instance()->setFingerApps(m_.aliceSlot, 0, 3, {entry("C:\\Other\\keep.exe", "keep")});
  StartAppAddDialog d;
  setFinger(d, "0", "3");
  QTimer::singleShot(0, &d, [&] {
    button(d, "frame0_2", "0")->click();
    removeButton(d, "frame0_1", "0")->click();
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_EQ(d.exec(), QDialog::Rejected);
  QList<AppEntry> group = stored(m_.aliceSlot, 0, 3);
  ASSERT_EQ(group.size(), 1);
  EXPECT_EQ(group[0].value("appName"), QString("keep"));
}

// Chooses a file in the file dialog that the add tile opens; an empty path cancels it. The
// choice is made while the returned watch lives.
std::unique_ptr<testsupport::WhenShown<QFileDialog>> chooseFile(const QString& linuxPath) {
  return std::make_unique<testsupport::WhenShown<QFileDialog>>([linuxPath](QFileDialog* fd) {
    if (linuxPath.isEmpty()) {
      fd->reject();
    } else {
      // Typed into the name field, as a user would (a focused field ignores selectFile).
      fd->findChild<QLineEdit*>("fileNameEdit")->setText(linuxPath);
      static_cast<QDialog*>(fd)->accept();
    }
  });
}

TEST_F(AppsDialogTest, HandAddedProgramThroughTheFileDialog) {
  shortcut("Calc", "C:\\Tools\\calc.exe");
  const QString picked = QString::fromStdString(platform::linuxPath(exe("C:\\Program Files\\My Game\\game.exe")));

  StartAppAddDialog d;
  setFinger(d, "1", "5");
  d.show();
  auto cancel = chooseFile(QString());  // cancelled: nothing changes
  button(d, "frame_4", "")->click();
  EXPECT_TRUE(d.manualList().isEmpty());

  auto pick = chooseFile(picked);
  button(d, "frame_4", "")->click();
  ASSERT_EQ(d.manualList().size(), 1);
  const AppRecord app = d.manualList()[0];
  EXPECT_EQ(app.appPath, QString("C:\\Program Files\\My Game\\game.exe"));
  EXPECT_EQ(app.appName, QString("game"));
  EXPECT_EQ(app.icon.pixelColor(16, 16), QColor(Qt::red));
  EXPECT_EQ(AppHelper::instance()->manualApps().size(), 1);  // the process's list at once
  EXPECT_TRUE(tile(d, "frame1_3"));
  EXPECT_EQ(cell(tile(d, "frame_4")), std::make_pair(0, 2));  // the add tile stays last

  // The same hand-added tile twice: both go into the group.
  button(d, "frame1_3", "1")->click();
  button(d, "frame1_3", "1")->click();
  EXPECT_EQ(d.addedAppCount(), 2);
  EXPECT_TRUE(infoBoxTexts().isEmpty());
  d.findChild<QPushButton*>("pushButton")->click();

  QList<AppEntry> group = stored(m_.aliceSlot, 1, 5);
  ASSERT_EQ(group.size(), 2);
  EXPECT_EQ(group[1].value("appPath"), QString("C:\\Program Files\\My Game\\game.exe"));
  QList<AppEntry> manual = store_->manualApps();
  ASSERT_EQ(manual.size(), 1);
  EXPECT_EQ(manual[0].value("appPath"), QString("C:\\Program Files\\My Game\\game.exe"));
  EXPECT_EQ(manual[0].value("appName"), QString("game"));
}

TEST_F(AppsDialogTest, HandAddedProgramKeptInTheProcessAfterCancel) {
  const QString picked = QString::fromStdString(platform::linuxPath(exe("C:\\Tools\\tool.exe")));
  {
    StartAppAddDialog d;
    setFinger(d, "0", "5");
    auto pick = chooseFile(picked);
    QTimer::singleShot(0, &d, [&] {
      button(d, "frame_4", "")->click();
      d.reject();
    });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
  }
  store_->reload();
  EXPECT_TRUE(store_->manualApps().isEmpty());  // not in the file yet
  StartAppAddDialog d;
  setFinger(d, "0", "5");
  EXPECT_EQ(names(d.manualList()), QStringList({"tool"}));
}

TEST_F(AppsDialogTest, RemovingAHandAddedProgramRenumbersTheLaterTiles) {
  shortcut("Calc", "C:\\Tools\\calc.exe");
  SettingsStore::instance()->setManualApps(
      {entry("C:\\Mine\\one.exe", "one"), entry("C:\\Mine\\two.exe", "two"), entry("C:\\Mine\\three.exe", "three")});
  StartAppAddDialog d;
  setFinger(d, "1", "4");
  d.show();
  button(d, "frame1_3", "1")->click();  // "one" is tied to the finger before it is removed
  removeButton(d, "frame1_3", "1")->click();
  EXPECT_EQ(names(d.manualList()), QStringList({"two", "three"}));
  EXPECT_EQ(names(AppHelper::instance()->manualApps()), QStringList({"two", "three"}));
  EXPECT_EQ(tilesOf(d.findChild<QScrollArea*>("scrollAreaCandi")),
            QStringList({"frame0_2", "frame1_3", "frame2_3", "frame_4"}));
  button(d, "frame2_3", "2")->click();
  EXPECT_EQ(names(d.addedList()), QStringList({"one", "three"}));

  d.findChild<QPushButton*>("pushButton")->click();
  QList<AppEntry> manual = store_->manualApps();
  ASSERT_EQ(manual.size(), 2);
  EXPECT_EQ(manual[0].value("appName"), QString("two"));
  EXPECT_EQ(stored(m_.aliceSlot, 1, 4).size(), 2);
}

TEST_F(AppsDialogTest, HiddenCandidateKeepsItsIndexAndRowsOfSeven) {
  for (int i = 0; i < 9; ++i)
    shortcut(QString("Prog%1").arg(i).toStdString(), QString("C:\\Tools\\prog%1.exe").arg(i).toStdString());
  ASSERT_EQ(AppHelper::instance()->shortcutApps().size(), 9);
  AppHelper::instance()->shortcutApps()[2].shown = false;

  StartAppAddDialog d;
  setFinger(d, "0", "2");
  d.show();
  EXPECT_EQ(d.findChild<QLabel*>("labelCurFinger")->text(), QString("您的左手食指已可启动以下软件:"));
  EXPECT_FALSE(tile(d, "frame2_2"));
  EXPECT_EQ(cell(tile(d, "frame3_2")), std::make_pair(0, 2));
  EXPECT_EQ(cell(tile(d, "frame7_2")), std::make_pair(0, 6));
  EXPECT_EQ(cell(tile(d, "frame8_2")), std::make_pair(1, 0));  // the eighth tile placed
  EXPECT_EQ(cell(tile(d, "frame_4")), std::make_pair(1, 1));
  const QString name3 = AppHelper::instance()->shortcutApps()[3].appName;
  button(d, "frame3_2", "3")->click();
  ASSERT_EQ(d.addedAppCount(), 1);
  EXPECT_EQ(d.addedList()[0].appName, name3);
}

// Translates every text of the dialog's context to "EN:" + its source text.
class PrefixTranslator : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override {
    if (QByteArray(context) != "StartAppAddDialog" || !sourceText || !*sourceText) return QString();
    return QStringLiteral("EN:") + QString::fromUtf8(sourceText);
  }
};

TEST_F(AppsDialogTest, LanguageChangeKeepsTheFingerShown) {
  StartAppAddDialog d;
  setFinger(d, "1", "5");
  d.show();
  PrefixTranslator translator;
  {
    testsupport::LogCapture log;
    QApplication::installTranslator(&translator);
    QApplication::processEvents();
  }
  QApplication::removeTranslator(&translator);

  EXPECT_EQ(d.findChild<QLabel*>("label_3")->text(), QString("EN:可选择更多软件(每个手指不超过20个软件)："));
  EXPECT_EQ(d.findChild<QPushButton*>("pushButton")->text(), QString("EN:完成"));
  // The form's own text would name the left index finger.
  EXPECT_EQ(d.findChild<QLabel*>("labelCurFinger")->text(), QString("EN:您的右手尾指已可启动以下软件:"));
  const QStringList lines = testsupport::LogCapture::lines();
  EXPECT_TRUE(lines.contains(d.objectName() + " retranslateUi")) << lines.join("|").toStdString();
}

TEST_F(AppsDialogTest, ImageListSignalReplacesTheCandidateArea) {
  StartAppAddDialog d;
  setFinger(d, "0", "1");
  auto* area = d.findChild<QScrollArea*>("scrollAreaCandi");
  QPointer<QWidget> old = area->widget();
  ASSERT_TRUE(old);
  auto* replacement = new QLabel("list");
  emit d.s_UpdateImageList(replacement);
  EXPECT_EQ(area->widget(), replacement);
  EXPECT_TRUE(old.isNull());  // the old content is freed
}

// Windows' own Start-menu shortcut names Calculator only in its environment-variable block.
TEST_F(AppsDialogTest, CalculatorOfTheEnvironmentBlockIsOfferedAndStartedByItsFinger) {
  const std::string calc = platform::linuxPath(exe("C:\\Windows\\system32\\calc.exe"));
  ASSERT_EQ(::chmod(calc.c_str(), 0755), 0);
  testsupport::LinkParts p;
  p.environment = "%windir%\\system32\\calc.exe";
  const std::string programs =
      platform::linuxPath("C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Accessories");
  platform::makeFolders(programs);
  ASSERT_TRUE(platform::replaceFile(programs + "/Calculator.lnk", testsupport::shellLinkBytes(p)));

  StartAppAddDialog d;
  setFinger(d, "1", "2");
  ASSERT_EQ(names(d.candiList()), QStringList({"Calculator"}));
  EXPECT_EQ(d.candiList()[0].appPath, QString("C:\\Windows\\system32\\calc.exe"));
  button(d, "frame0_2", "0")->click();
  d.findChild<QPushButton*>("pushButton")->click();
  ASSERT_EQ(stored(m_.aliceSlot, 1, 2).size(), 1);

  ControlCenterBO bo(m_.db.get(), store_.get());
  EXPECT_EQ(bo.startApp(1, 2), 1);
  const std::vector<std::string> log = platform::readMachineLog("launch");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("file=C:\\Windows\\system32\\calc.exe\t"), std::string::npos) << log[0];
  EXPECT_EQ(log[0].find("error="), std::string::npos) << log[0];
}

// The scan runs on its own thread: held there, the dialog is set up, answers and stores its
// finger's group; the candidates come when the build is let go.
TEST_F(AppsDialogTest, TheListIsBuiltOffTheGuiThreadWhileTheWindowAnswers) {
  shortcut("Calc", "C:\\Tools\\calc.exe");
  SettingsStore::instance()->setManualApps({entry("C:\\Mine\\game.exe", "game")});
  std::mutex lock;
  std::condition_variable cv;
  bool released = false;
  std::atomic<bool> held{false};
  std::thread::id builder;
  AppHelper::setBuildHook([&] {
    builder = std::this_thread::get_id();
    held = true;
    std::unique_lock<std::mutex> guard(lock);
    cv.wait_for(guard, std::chrono::milliseconds(testsupport::kWorkerWaitMs), [&] { return released; });
  });
  auto release = [&] {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
    cv.notify_all();
  };

  StartAppAddDialog d;
  d.setFinger("0", "2");
  d.show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return held.load(); }));
  EXPECT_NE(builder, std::this_thread::get_id()) << "the GUI thread ran the scan";
  EXPECT_TRUE(d.candiList().isEmpty());
  EXPECT_FALSE(tile(d, "frame_4"));
  bool answered = false;
  QTimer::singleShot(0, &d, [&] { answered = true; });
  EXPECT_TRUE(testsupport::waitUntil([&] { return answered; }));
  // "完成" before the list came: the finger's (empty) group stored, the hand-added list kept.
  d.findChild<QPushButton*>("pushButton")->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  store_->reload();
  EXPECT_EQ(store_->manualApps().size(), 1);

  release();
  StartAppAddDialog again;
  setFinger(again, "0", "2");
  EXPECT_EQ(names(again.candiList()), QStringList({"Calc"}));
  EXPECT_EQ(names(again.manualList()), QStringList({"game"}));
  EXPECT_TRUE(testsupport::waitUntil([&] { return tile(d, "frame_4") != nullptr; })) << "the first one's list came";
  AppHelper::setBuildHook(nullptr);
}

}  // namespace

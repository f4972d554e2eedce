/*
 * Runs restoreOldData() against a temporary program folder and the registry value dataBakPath,
 * then checks the returned report, the files on both sides and what is left in the value. The
 * fixture gives the three targets known contents, and oldFolder() builds the backup and stores its
 * Windows path. The question comes through a process-wide hook: HookAnswer replaces it with a
 * fixed answer, while BoxAnswer clicks a real message box. Hook or watcher must be in place before
 * restoreOldData() is called, because the question is asked inside that call.
 */
#include "app/services/restoreolddata.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <string>

#include "app/main/startup.h"
#include "app/util/appconstants.h"
#include "app/util/programfolder.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/qt_modal.h"

namespace {

// Reads in binary mode so a database image compares byte for byte. A file that cannot be opened
// gives the marker "<missing>", which keeps it apart from an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The path must contain a slash: the part before the last one is made as the folder. The temporary
// stream is closed at the end of its statement, so the content can be read as soon as this
// returns.
void writeFile(const std::string& path, const std::string& content) {
  platform::makeFolders(path.substr(0, path.rfind('/')));
  std::ofstream(path, std::ios::binary) << content;
}

// Answers the next message box with a button and remembers what it showed.
struct BoxAnswer {
  // The callback captures this, so the object has to stay where it was built while the watch is
  // active. The button must be one the box offers, since QMessageBox::button() gives null for
  // others.
  explicit BoxAnswer(QMessageBox::StandardButton button)
      : watch(
            [this, button](QMessageBox* box) {
              ++shown;
              title = box->windowTitle();
              text = box->text();
              icon = box->icon();
              buttons = box->standardButtons();
              // A box without a default button gives a null pointer here, recorded as NoButton
              // instead of being looked up.
              defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
              hasParent = box->parentWidget() != nullptr;
              // The click comes last because it ends the box; everything the test wants to know
              // has been copied out by then.
              box->button(button)->click();
            },
            testsupport::Watch().everyTime().within(0)) {}
  int shown = 0;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  bool hasParent = false;
  // Being the last member it is also destroyed first, so the callback's fields outlive the watch.
  testsupport::WhenModal<QMessageBox> watch;  // last: it starts when the fields are there
};

// Answers the restore's question with a fixed answer and counts the questions.
struct HookAnswer {
  // The hook holds this, so the object must live across the restoreOldData() call. There is one
  // hook for the process: setting another replaces it.
  explicit HookAnswer(bool yes) {
    setRestoreQuestion([this, yes] {
      ++asked;
      return yes;
    });
  }
  // Clears the hook, so that no later call reaches the counter of a destroyed object.
  ~HookAnswer() { setRestoreQuestion(nullptr); }
  int asked = 0;
};

// Every test starts with the same three current files, so "current db", "current ini" and "lang =
// cn" show an untouched target.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TESSALY_USER", "alice", 1);
    setProgramFolder(QString::fromStdString(program_.dir()));
    writeFile(program_.path("data/Velorin.db"), "current db");
    writeFile(program_.path("Velorin.ini"), "current ini");
    writeFile(program_.path("Cred/lang/lang.ini"), "lang = cn");
  }
  // Runs before the fixture's members are destroyed, so the process-wide program folder and
  // question are reset while the temporary folders still exist. It also covers tests that set the
  // question without a HookAnswer.
  void TearDown() override {
    setRestoreQuestion(nullptr);
    setProgramFolder(QString());
    ::unsetenv("TESSALY_USER");
  }
  std::string key() const { return QString::fromStdU16String(registryKeyPath()).toStdString(); }
  void setBakPath(const std::string& value) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its next
    // line.
    ASSERT_TRUE(platform::RegistryHive::currentUser().writeString(key(), "dataBakPath", value));
  }
  std::string bakPath() const {
    // The marker stays when the value does not exist, so the tests can tell a deleted value from
    // one that was emptied.
    std::string v = "<missing>";
    platform::RegistryHive::currentUser().readString(key(), "dataBakPath", &v);
    return v;
  }
  // An old folder on drive C: with the given files (name -> content).
  std::string oldFolder(const std::string& windowsPath,
                        std::initializer_list<std::pair<std::string, std::string>> files) {
    std::string dir = platform::linuxPath(windowsPath);
    platform::makeFolders(dir);
    for (const auto& f : files) writeFile(dir + "/" + f.first, f.second);
    // The registry gets the Windows form of the path, while the caller gets the Linux form for
    // looking at the files directly.
    setBakPath(windowsPath);
    return dir;
  }

  testsupport::TempMachine m_;
  testsupport::TempDir program_;
};

TEST_F(RestoreTest, ShortOrMissingValueAsksNothingAndLeavesTheValue) {
  // Two, zero and one characters: each too short to name a folder on a drive. The hook would say
  // yes, so a question asked by mistake would show in its counter.
  for (const char* value : {"C:", "", "x"}) {
    setBakPath(value);
    HookAnswer answer(true);
    RestoreReport r = restoreOldData();
    EXPECT_FALSE(r.asked) << value;
    EXPECT_EQ(answer.asked, 0) << value;
    EXPECT_EQ(bakPath(), value);
  }
  // From here the value is absent rather than short; the restore must not create it as a side
  // effect.
  ASSERT_TRUE(platform::RegistryHive::currentUser().deleteValue(key(), "dataBakPath"));
  HookAnswer answer(true);
  EXPECT_FALSE(restoreOldData().asked);
  EXPECT_EQ(bakPath(), "<missing>") << "no value is made";
}

TEST_F(RestoreTest, AnswerNoChangesNoFileAndEmptiesTheValue) {
  std::string old =
      oldFolder("C:\\Backup", {{"Velorin.db", "old db"}, {"Velorin.ini", "old ini"}, {"lang.ini", "lang = en"}});
  // The start-up's question, the program's box.
  setRestoreQuestion(askRestoreOldData);
  // Has to exist before the restore starts, as the box is answered while restoreOldData() is still
  // running.
  BoxAnswer answer(QMessageBox::No);
  RestoreReport r = restoreOldData();
  EXPECT_TRUE(r.asked);
  EXPECT_FALSE(r.accepted);
  // An ASSERT, because the fields below hold only their defaults if no box was shown.
  ASSERT_EQ(answer.shown, 1);
  EXPECT_EQ(answer.title, QStringLiteral("数据恢复"));
  EXPECT_EQ(answer.text, QStringLiteral("您有旧版本的数据可以恢复，需要恢复吗？"));
  EXPECT_EQ(answer.icon, QMessageBox::Warning);
  EXPECT_EQ(answer.buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(answer.defaultButton, QMessageBox::Yes);
  EXPECT_FALSE(answer.hasParent);

  EXPECT_EQ(readFile(program_.path("data/Velorin.db")), "current db");
  EXPECT_EQ(readFile(program_.path("Velorin.ini")), "current ini");
  EXPECT_EQ(readFile(program_.path("Cred/lang/lang.ini")), "lang = cn");
  EXPECT_EQ(readFile(old + "/Velorin.db"), "old db");
  // Emptied, not deleted: a deleted value would read as "<missing>". An empty value is too short
  // to be offered again.
  EXPECT_EQ(bakPath(), "");
}

// A service used without the program's start-up has no question to ask: it restores nothing
// without asking and leaves the offer for the program.
TEST_F(RestoreTest, NoQuestionSetRestoresNothingAndKeepsTheOffer) {
  std::string old = oldFolder("C:\\Backup", {{"Velorin.db", "old db"}, {"Velorin.ini", "old ini"}});
  // Would answer Yes if a box came up, so a wrong box shows up as a count and as changed files.
  BoxAnswer box(QMessageBox::Yes);
  RestoreReport r = restoreOldData();
  EXPECT_FALSE(r.asked);
  EXPECT_FALSE(r.accepted);
  // Nothing was tried, so there are no entries; an accepted restore reports one for each of the
  // three files.
  EXPECT_TRUE(r.files.isEmpty());
  EXPECT_EQ(box.shown, 0) << "a service shows no box";
  EXPECT_EQ(readFile(program_.path("data/Velorin.db")), "current db");
  EXPECT_EQ(readFile(program_.path("Velorin.ini")), "current ini");
  EXPECT_EQ(readFile(old + "/Velorin.db"), "old db");
  EXPECT_EQ(bakPath(), "C:\\Backup");
}

TEST_F(RestoreTest, YesWithOnlyTheDatabaseReplacesItAndRemovesTheOldOne) {
  std::string old = oldFolder("C:\\Backup", {{"Velorin.db", "old db"}});
  HookAnswer answer(true);
  RestoreReport r = restoreOldData();
  EXPECT_EQ(answer.asked, 1);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(readFile(program_.path("data/Velorin.db")), "old db");
  EXPECT_EQ(readFile(program_.path("Velorin.ini")), "current ini");
  EXPECT_EQ(readFile(program_.path("Cred/lang/lang.ini")), "lang = cn");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(old + "/Velorin.db")));
  EXPECT_EQ(bakPath(), "");
  // The report has a fixed order: database, settings, language file. A file absent from the old
  // folder keeps its entry, so the indexes below do not shift.
  ASSERT_EQ(r.files.size(), 3);
  EXPECT_TRUE(r.files[0].copied && r.files[0].oldRemoved);
  EXPECT_FALSE(r.files[1].copied);
  // An absent old file is noted in the entry's error, yet the restore as a whole still counts as
  // accepted.
  EXPECT_EQ(r.files[1].error, "no old file");
  EXPECT_FALSE(r.files[2].copied);
  // No temporary file is left beside a target.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(program_.path("data/Velorin.db.restoring"))));
}

TEST_F(RestoreTest, YesBringsBackAllThreeFromAFolderWithAChineseName) {
  std::string bigDb(300000, '\0');
  // The bytes run through all 256 values, since 7 and 256 share no factor: 0, 7, 14, and at i = 37
  // it wraps to 259 - 256 = 3. Zero bytes and line ends are therefore included, and a copy made as
  // text or cut short would differ.
  for (size_t i = 0; i < bigDb.size(); ++i) bigDb[i] = static_cast<char>(i * 7);
  std::string old = oldFolder(
      "C:\\旧 数据",
      {{"Velorin.db", bigDb}, {"Velorin.ini", "[config]\nlang=:/lang/I18n_en.qm\n"}, {"lang.ini", "lang = en"}});
  HookAnswer answer(true);
  RestoreReport r = restoreOldData();
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(readFile(program_.path("data/Velorin.db")), bigDb);
  EXPECT_EQ(readFile(program_.path("Velorin.ini")), "[config]\nlang=:/lang/I18n_en.qm\n");
  EXPECT_EQ(readFile(program_.path("Cred/lang/lang.ini")), "lang = en");
  for (const char* name : {"Velorin.db", "Velorin.ini", "lang.ini"})
    EXPECT_FALSE(QFile::exists(QString::fromStdString(old + "/" + name))) << name;
  for (const RestoredFile& f : r.files) EXPECT_TRUE(f.error.isEmpty()) << f.error.toStdString();
  EXPECT_EQ(bakPath(), "");
}

// A copy that cannot be made loses nothing: the target keeps its content and the old file stays.
TEST_F(RestoreTest, FailedCopiesKeepTheTargetAndTheOldFile) {
  std::string old = oldFolder("C:\\Backup", {{"Velorin.ini", "old ini"}, {"lang.ini", "lang = en"}});
  platform::makeFolders(old + "/Velorin.db");  // a folder where the database should be
  platform::makeFolders(program_.path("Cred"));
  testsupport::removeTree(program_.path("Cred/lang"));  // no folder for the language file

  HookAnswer answer(true);
  RestoreReport r = restoreOldData();
  EXPECT_EQ(readFile(program_.path("data/Velorin.db")), "current db");
  // The database before it in the order has already failed, so this shows that one failure does
  // not stop the remaining files.
  EXPECT_EQ(readFile(program_.path("Velorin.ini")), "old ini") << "the good copy still happens";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(program_.path("Cred/lang/lang.ini"))));
  // Still the folder made above, neither removed nor replaced.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(old + "/Velorin.db")));
  EXPECT_EQ(readFile(old + "/lang.ini"), "lang = en");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(old + "/Velorin.ini")));
  ASSERT_EQ(r.files.size(), 3);
  EXPECT_FALSE(r.files[0].copied);
  EXPECT_FALSE(r.files[0].error.isEmpty());
  EXPECT_TRUE(r.files[1].copied);
  EXPECT_FALSE(r.files[2].copied);
  EXPECT_TRUE(r.files[2].error.contains("cannot write")) << r.files[2].error.toStdString();
  // The value is emptied after any answer, even though two of the three copies failed here.
  EXPECT_EQ(bakPath(), "") << "the offer is not repeated";
}

TEST_F(RestoreTest, OldFileThatIsTheTargetItselfStays) {
  // The old folder is the program folder: its Velorin.ini is the settings file itself.
  std::string win = platform::windowsPath(program_.dir());
  // The database's target is in data/, so this one beside the settings file is a real old file and
  // is moved, while Velorin.ini has the same source and target.
  writeFile(program_.path("Velorin.db"), "old db beside");
  setBakPath(win);
  HookAnswer answer(true);
  RestoreReport r = restoreOldData();
  EXPECT_EQ(readFile(program_.path("Velorin.ini")), "current ini");
  ASSERT_EQ(r.files.size(), 3);
  EXPECT_TRUE(r.files[1].copied);
  // The entry counts as copied but the old file is kept: removing it would delete the current
  // settings.
  EXPECT_FALSE(r.files[1].oldRemoved);
  EXPECT_EQ(readFile(program_.path("data/Velorin.db")), "old db beside");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(program_.path("Velorin.db"))));
}

}  // namespace

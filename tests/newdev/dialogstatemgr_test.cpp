// The dialog state manager with real windows: hiding from a worker thread is carried over to the
// GUI thread, only the windows it hid come back, modal children are closed.
#include "app/shell/dialogstatemgr.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/kit/basedialog.h"
#include "tests/support/qt_wait.h"

namespace {

void pump() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Each test is its own process, so the manager starts empty in each.
class StateMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mgr_ = DialogStateMgr::instance();
    ASSERT_TRUE(mgr_->registeredDialogs().isEmpty());
    for (int i = 0; i < 3; ++i) {
      windows_[i] = std::make_unique<BaseDialog>();
      windows_[i]->setObjectName(QStringLiteral("window%1").arg(i));
      mgr_->addDialog(windows_[i].get());
    }
  }
  // Calls hideAllDialogs on a thread of its own, as the fingerprint service's workers do.
  void hideFromWorker() {
    std::atomic<bool> guiThreadAtCall{true};
    std::thread worker([&] {
      guiThreadAtCall = QThread::currentThread() == qApp->thread();
      mgr_->hideAllDialogs();
    });
    worker.join();
    EXPECT_FALSE(guiThreadAtCall.load());
  }

  DialogStateMgr* mgr_ = nullptr;
  std::unique_ptr<BaseDialog> windows_[3];
};

TEST_F(StateMgrTest, HidingFromAWorkerRunsOnTheGuiThreadAndRestoreBringsBackOnlyThoseHidden) {
  windows_[0]->show();
  windows_[2]->show();
  ASSERT_TRUE(windows_[0]->isVisible());

  hideFromWorker();
  // Posted: nothing changed before the GUI thread ran the call.
  EXPECT_TRUE(windows_[0]->isVisible());
  EXPECT_TRUE(mgr_->hiddenDialogList().isEmpty());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !windows_[0]->isVisible() && !windows_[2]->isVisible(); }, 5000));
  EXPECT_EQ(mgr_->hiddenDialogList(), (QList<BaseDialog*>{windows_[0].get(), windows_[2].get()}));

  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 2);
  EXPECT_TRUE(windows_[0]->isVisible());
  EXPECT_FALSE(windows_[1]->isVisible()) << "a window that was not open stays closed";
  EXPECT_TRUE(windows_[2]->isVisible());

  // Twice in a row: the same windows, the same count.
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 2);
  EXPECT_TRUE(windows_[0]->isVisible());
  EXPECT_TRUE(windows_[2]->isVisible());
}

TEST_F(StateMgrTest, AWindowTheUserHidBeforeTheLossIsNotBroughtBack) {
  windows_[0]->show();
  windows_[1]->show();
  windows_[1]->hide();  // the user closed it
  hideFromWorker();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !windows_[0]->isVisible(); }, 5000));
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 1);
  EXPECT_TRUE(windows_[0]->isVisible());
  EXPECT_FALSE(windows_[1]->isVisible());
}

TEST_F(StateMgrTest, NothingVisibleLeavesTheHiddenListEmpty) {
  hideFromWorker();
  pump();
  EXPECT_TRUE(mgr_->hiddenDialogList().isEmpty());
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 0);
  // After a restore, a hiding with nothing visible forgets the earlier list.
  windows_[0]->show();
  mgr_->hideAllDialogs();  // on the GUI thread: at once
  EXPECT_FALSE(windows_[0]->isVisible());
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 1);
  windows_[0]->hide();  // the user closes it again
  hideFromWorker();
  ASSERT_TRUE(testsupport::waitUntil([&] { return mgr_->hiddenDialogList().isEmpty(); }, 5000));
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 0);
  EXPECT_FALSE(windows_[0]->isVisible());
}

// The module lost again while the windows are still put aside (a failed take-over checks the
// module again): the windows of the first hiding still come back.
TEST_F(StateMgrTest, ASecondLossBeforeTheRestoreKeepsTheHiddenWindows) {
  windows_[0]->show();
  windows_[1]->show();
  hideFromWorker();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !windows_[0]->isVisible() && !windows_[1]->isVisible(); }, 5000));
  windows_[2]->show();  // opened meanwhile
  hideFromWorker();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !windows_[2]->isVisible(); }, 5000));
  EXPECT_EQ(mgr_->hiddenDialogList(), (QList<BaseDialog*>{windows_[0].get(), windows_[1].get(), windows_[2].get()}));
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 3);
  for (auto& w : windows_) EXPECT_TRUE(w->isVisible());
}

TEST_F(StateMgrTest, AnOpenModalChildIsClosedEndingItsLoopAndNotRestored) {
  windows_[0]->show();
  BaseDialog child(windows_[0].get());
  mgr_->addOtherObject(&child);
  std::thread worker;
  // Once the child's modal loop runs, a worker loses the module.
  QTimer::singleShot(50, [&] { worker = std::thread([&] { mgr_->hideAllDialogs(); }); });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &child, &QDialog::reject);
  guard.start(5000);
  QElapsedTimer timer;
  timer.start();
  child.exec();
  worker.join();
  EXPECT_LT(timer.elapsed(), 4000) << "the modal loop was not ended by the manager";
  mgr_->removeOtherObject(&child);
  EXPECT_TRUE(mgr_->otherObjectList().isEmpty());
  EXPECT_FALSE(child.isVisible());
  EXPECT_FALSE(windows_[0]->isVisible());

  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 1);
  EXPECT_TRUE(windows_[0]->isVisible());
  EXPECT_FALSE(child.isVisible()) << "a closed child is not restored";
}

TEST_F(StateMgrTest, RemovingAnObjectNeverAddedChangesNothing) {
  BaseDialog a, b, stranger;
  mgr_->addOtherObject(&a);
  mgr_->addOtherObject(&b);
  mgr_->addOtherObject(&a);
  mgr_->removeOtherObject(&stranger);
  mgr_->removeOtherObject(nullptr);
  EXPECT_EQ(mgr_->otherObjectList(), (QList<BaseDialog*>{&a, &b, &a}));
  mgr_->removeOtherObject(&a);  // only the first entry
  EXPECT_EQ(mgr_->otherObjectList(), (QList<BaseDialog*>{&b, &a}));
}

TEST_F(StateMgrTest, ObjectsThatAreNotWindowsOfTheKitAreNotRegistered) {
  QObject plain;
  mgr_->addDialog(&plain);
  mgr_->addOtherObject(&plain);
  mgr_->addDialog(nullptr);
  EXPECT_EQ(mgr_->registeredDialogs().size(), 3);
  EXPECT_TRUE(mgr_->otherObjectList().isEmpty());
  mgr_->hideAllDialogs();  // must not touch them
}

TEST_F(StateMgrTest, AWindowDestroyedAfterRegisteringIsSkipped) {
  windows_[0]->show();
  windows_[1]->show();
  hideFromWorker();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !windows_[1]->isVisible(); }, 5000));
  windows_[0].reset();
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 1);
  EXPECT_TRUE(windows_[1]->isVisible());
  // A destroyed child in the list is skipped when hiding.
  auto child = std::make_unique<BaseDialog>();
  mgr_->addOtherObject(child.get());
  child.reset();
  mgr_->hideAllDialogs();
  EXPECT_FALSE(windows_[1]->isVisible());
}

TEST_F(StateMgrTest, MarkAndUnhideByName) {
  mgr_->markHiddenByName(QStringLiteral("window1"));
  mgr_->markHiddenByName(QStringLiteral("nobody"));
  EXPECT_EQ(mgr_->hiddenDialogList(), (QList<BaseDialog*>{windows_[1].get()}));
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 1);
  EXPECT_TRUE(windows_[1]->isVisible());

  BaseDialog sameName;
  sameName.setObjectName(QStringLiteral("window1"));
  mgr_->unhideByName(&sameName);  // by name, not by object
  EXPECT_TRUE(mgr_->hiddenDialogList().isEmpty());
  EXPECT_EQ(mgr_->restoreHiddenDialogs(), 0);
  mgr_->unhideByName(nullptr);
}

}  // namespace

// The message box: the one process-wide box, its countdown, its results, its types and dragging.
#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "app/kit/kitboxes.h"
#include "app/kit/kitmessagebox.h"
#include "tests/kit/kit_test_util.h"
#include "tests/support/qt_modal.h"

namespace {

QLabel* label(QWidget* box, const char* name) { return box->findChild<QLabel*>(name); }
QPushButton* button(QWidget* box, const char* name) { return box->findChild<QPushButton*>(name); }
void tick(KitMessageBox* box) { QMetaObject::invokeMethod(box, "checkSec"); }

TEST(KitMessageBox, BuildsItsFormWithTheNamesTheStyleSheetSelects) {
  KitMessageBox* box = KitMessageBox::instance();
  EXPECT_EQ(box, KitMessageBox::instance());
  EXPECT_EQ(box->parent(), nullptr);
  EXPECT_EQ(box->objectName(), QString("KitMessageBox"));
  EXPECT_EQ(box->size(), QSize(300, 250));
  EXPECT_EQ(box->property("form").toBool(), true);
  ASSERT_NE(box->findChild<QWidget*>("widgetTitle"), nullptr);
  EXPECT_EQ(box->findChild<QWidget*>("widgetTitle")->property("form").toString(), QString("title"));
  EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
  for (const char* name : {"labIco", "labTitle", "labTime", "labIcoMain", "labInfo"})
    EXPECT_NE(label(box, name), nullptr) << name;
  EXPECT_EQ(button(box, "btnOk")->text(), QString("确定"));
  EXPECT_EQ(button(box, "btnCancel")->text(), QString("取消"));
  EXPECT_EQ(button(box, "btnOk")->iconSize(), QSize(18, 18));
  EXPECT_GE(button(box, "btnCancel")->minimumWidth(), 80);
  EXPECT_EQ(label(box, "labIco")->text(), QString(QChar(0xF072)));
  EXPECT_EQ(label(box, "labIco")->font().pointSize(), 11);
  EXPECT_EQ(button(box, "btnMenu_Close")->text(), QString(QChar(0xF00D)));
  EXPECT_FALSE(QIcon(":/image/btn_ok.png").isNull());
}

TEST(KitMessageBox, CountdownShowsTheSecondsAndClosesAtTheLastTick) {
  showInfoBox("正在删除，请稍等...", 3);
  KitMessageBox* box = KitMessageBox::instance();
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(label(box, "labInfo")->text(), QString("正在删除，请稍等..."));
  EXPECT_EQ(label(box, "labTitle")->text(), QString("提示"));
  EXPECT_EQ(box->windowTitle(), QString("提示"));
  EXPECT_EQ(label(box, "labTime")->text(), QString("关闭倒计时 3 s"));
  tick(box);
  EXPECT_EQ(label(box, "labTime")->text(), QString("关闭倒计时 2 s"));
  tick(box);
  EXPECT_EQ(label(box, "labTime")->text(), QString("关闭倒计时 1 s"));
  EXPECT_TRUE(box->isVisible());
  tick(box);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->closeSeconds(), 0);  // closing stops the countdown
  EXPECT_EQ(box->currentSeconds(), 0);
}

TEST(KitMessageBox, RealTimerClosesAOneSecondBox) {
  QElapsedTimer t;
  t.start();
  showInfoBox("已存在", 1);
  KitMessageBox* box = KitMessageBox::instance();
  ASSERT_TRUE(box->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), 5000);
  EXPECT_LT(t.elapsed(), 3000);  // one tick of the one-second timer, with room for a loaded machine
}

TEST(KitMessageBox, NoCountdownStaysOpenUntilAButton) {
  showInfoBox("hello", 0);
  KitMessageBox* box = KitMessageBox::instance();
  EXPECT_TRUE(label(box, "labTime")->text().isEmpty());
  for (int i = 0; i < 5; ++i) tick(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(label(box, "labTime")->text().isEmpty());
  QTest::mouseClick(button(box, "btnOk"), Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
}

TEST(KitMessageBox, ASecondMessageRestartsTheCountdownAndReplacesTheText) {
  showInfoBox("first", 5);
  KitMessageBox* box = KitMessageBox::instance();
  tick(box);
  tick(box);
  EXPECT_EQ(label(box, "labTime")->text(), QString("关闭倒计时 3 s"));
  showInfoBox("second", 2);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(label(box, "labInfo")->text(), QString("second"));
  EXPECT_EQ(label(box, "labTime")->text(), QString("关闭倒计时 2 s"));
  tick(box);
  EXPECT_TRUE(box->isVisible());
  tick(box);
  EXPECT_FALSE(box->isVisible());
}

// Runs exec on the box while action works it from inside the modal loop.
int execWith(KitMessageBox* box, std::function<void()> action) {
  QTimer::singleShot(0, box, action);
  return box->exec();
}

TEST(KitMessageBox, ExecResults) {
  KitMessageBox* box = KitMessageBox::instance();
  struct Case {
    const char* button;
    int result;
  } cases[] = {{"btnOk", KitMessageBox::Yes}, {"btnCancel", KitMessageBox::No}, {"btnMenu_Close", KitMessageBox::No}};
  for (const Case& c : cases) {
    box->setMessage("question?", KitMessageBox::Question, 0);
    const int r = execWith(box, [&] {
      EXPECT_TRUE(box->isModal());
      QTest::mouseClick(button(box, c.button), Qt::LeftButton);
    });
    EXPECT_EQ(r, c.result) << c.button;
    EXPECT_FALSE(box->isVisible());
  }
  EXPECT_EQ(KitMessageBox::Yes, 16384);
  EXPECT_EQ(KitMessageBox::No, 65536);
}

TEST(KitMessageBox, ExecClosedByItsCountdownEndsWithZero) {
  KitMessageBox* box = KitMessageBox::instance();
  box->setMessage("bye", KitMessageBox::Information, 2);
  const int r = execWith(box, [box] {
    tick(box);
    tick(box);
  });
  EXPECT_EQ(r, 0);

  // execInfoBox returns once the real timer has closed the box.
  QElapsedTimer t;
  t.start();
  execInfoBox("切换语言后，建议重启本软件。", 1);
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_FALSE(box->isVisible());
}

TEST(KitMessageBox, TypesSetIconTitleAndCancelButton) {
  KitMessageBox* box = KitMessageBox::instance();
  struct Case {
    int type;
    const char* title;
    const char* icon;
    bool cancelShown;
  } cases[] = {
      {0, "提示", "msg_info.png", false},
      {1, "询问", "msg_question.png", true},
      {2, "错误", "msg_error.png", false},
      {1, "询问", "msg_question.png", true},  // a question after an error shows the cancel button again
  };
  for (const Case& c : cases) {
    box->setMessage("text", c.type, 0);
    EXPECT_EQ(label(box, "labTitle")->text(), QString(c.title)) << c.type;
    EXPECT_TRUE(label(box, "labIcoMain")->styleSheet().contains(c.icon)) << c.type;
    EXPECT_EQ(!button(box, "btnCancel")->isHidden(), c.cancelShown) << c.type;
  }
  // Another type keeps the last icon, title and button state; text and countdown change.
  box->setMessage("other", 7, 4);
  EXPECT_EQ(label(box, "labTitle")->text(), QString("询问"));
  EXPECT_TRUE(label(box, "labIcoMain")->styleSheet().contains("msg_question.png"));
  EXPECT_FALSE(button(box, "btnCancel")->isHidden());
  EXPECT_EQ(label(box, "labInfo")->text(), QString("other"));
  EXPECT_EQ(label(box, "labTime")->text(), QString("关闭倒计时 4 s"));

  showErrorBox("bad", 0);
  EXPECT_EQ(label(box, "labTitle")->text(), QString("错误"));
  EXPECT_TRUE(button(box, "btnCancel")->isHidden());
  box->hide();
}

TEST(KitMessageBox, QuestionBoxIsAFreshBoxEachTime) {
  EXPECT_TRUE(testsupport::withModal<QWidget>(
      [](QWidget* seen) {
        EXPECT_NE(seen, KitMessageBox::instance());
        EXPECT_FALSE(button(seen, "btnCancel")->isHidden());
        QTest::mouseClick(button(seen, "btnOk"), Qt::LeftButton);
      },
      [] { EXPECT_EQ(execQuestionBox("sure?"), 16384); }));
  EXPECT_TRUE(
      testsupport::withModal<QWidget>([](QWidget* box) { QTest::mouseClick(button(box, "btnCancel"), Qt::LeftButton); },
                                      [] { EXPECT_EQ(execQuestionBox("sure?"), 65536); }));
}

TEST(KitMessageBox, LeftDragMovesTheBoxRightPressDoesNot) {
  showInfoBox("drag me", 0);
  KitMessageBox* box = KitMessageBox::instance();
  box->move(100, 100);
  QWidget* info = label(box, "labInfo");
  const QPoint start = box->pos();
  const QPoint at = info->mapTo(box, QPoint(5, 5));
  kittest::sendMouse(box, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  kittest::sendMouse(box, QEvent::MouseMove, at + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(box->pos(), start + QPoint(40, 25));
  kittest::sendMouse(box, QEvent::MouseButtonRelease, at + QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
  // After the release, a move with a button held does nothing.
  kittest::sendMouse(box, QEvent::MouseMove, at + QPoint(80, 80), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(box->pos(), start + QPoint(40, 25));

  const QPoint here = box->pos();
  kittest::sendMouse(box, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  kittest::sendMouse(box, QEvent::MouseMove, at + QPoint(30, 30), Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(box->pos(), here);
  box->hide();
}

}  // namespace

// The input box: a typed value or a picked item, confirmed or cancelled, and its countdown.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "app/kit/kitboxes.h"
#include "app/kit/kitinputbox.h"
#include "tests/support/qt_modal.h"

namespace {

// Runs execInputBox while action works the box from inside its modal loop.
QString runInput(std::function<void(QWidget*)> action, bool* ok, const QString& title, int type, int closeSec,
                 const QString& defaultValue, bool pwd) {
  // Filled through the reference capture once the modal call returns. The check below is an EXPECT
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  QString value;
  EXPECT_TRUE(testsupport::withModal<QWidget>(
      action, [&] { value = execInputBox(title, ok, type, closeSec, defaultValue, pwd); }));
  return value;
}

// The search goes through the whole child tree by object name. The name must belong to a push
// button in the box, since mouseClick needs a real widget.
void click(QWidget* box, const char* name) { QTest::mouseClick(box->findChild<QPushButton*>(name), Qt::LeftButton); }

// ok starts as false, so the true checked at the end must come from the box.
TEST(KitInputBox, TypedValueConfirmed) {
  bool ok = false;
  const QString v = runInput(
      [](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>("txtValue");
        // Type 0 is the typed form: the line edit is in use and the combo box is hidden.
        EXPECT_TRUE(box->findChild<QComboBox*>("cboxValue")->isHidden());
        EXPECT_EQ(edit->placeholderText(), QString("hint"));
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(box->findChild<QLabel*>("labInfo")->text(), QString("姓名"));
        EXPECT_EQ(box->findChild<QLabel*>("labTitle")->text(), QString("输入框"));
        QTest::keyClicks(edit, "Alice");
        click(box, "btnOk");
      },
      &ok, "姓名", 0, 0, "hint", false);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, QString("Alice"));
}

// The default value of a typed box is only a placeholder, which QLineEdit does not count as text.
// Pressing OK untouched therefore gives ok true with an empty value, and callers need ok to tell
// this from a cancel.
TEST(KitInputBox, PlaceholderIsNoValue) {
  bool ok = false;
  const QString v = runInput([](QWidget* box) { click(box, "btnOk"); }, &ok, "x", 0, 0, "suggested", false);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, QString());
}

TEST(KitInputBox, PasswordEcho) {
  bool ok = false;
  const QString v = runInput(
      [](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>("txtValue");
        // Password mode masks the display only; the typed text still comes back in plain form.
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit, "s3cret");
        click(box, "btnOk");
      },
      &ok, "密码", 0, 0, QString(), true);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, QString("s3cret"));
}

// Type 1 splits the default value at each bar into combo box items. "red||green|blue" gives red,
// an empty item, green and blue, so index 2 is green; if empty parts were dropped, index 2 would
// be blue.
TEST(KitInputBox, PickedItemConfirmed) {
  bool ok = false;
  const QString v = runInput(
      [](QWidget* box) {
        auto* combo = box->findChild<QComboBox*>("cboxValue");
        EXPECT_TRUE(box->findChild<QLineEdit*>("txtValue")->isHidden());
        EXPECT_EQ(combo->count(), 4);  // empty parts are kept
        EXPECT_EQ(combo->itemText(1), QString());
        combo->setCurrentIndex(2);
        click(box, "btnOk");
      },
      &ok, "pick", 1, 0, "red||green|blue", false);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, QString("green"));
}

// ok starts as true and text is typed first, so the test shows that both ways out reset the flag
// and drop the text.
TEST(KitInputBox, CancelAndCloseGiveNoValue) {
  for (const char* name : {"btnCancel", "btnMenu_Close"}) {
    bool ok = true;
    const QString v = runInput(
        [name](QWidget* box) {
          QTest::keyClicks(box->findChild<QLineEdit*>("txtValue"), "typed");
          click(box, name);
        },
        &ok, "x", 0, 0, QString(), false);
    EXPECT_FALSE(ok) << name;
    EXPECT_EQ(v, QString()) << name;
  }
}

TEST(KitInputBox, CountdownClosesUnconfirmed) {
  bool ok = true;
  const QString v = runInput(
      [](QWidget* box) {
        // The label shows the full two seconds before the first tick.
        EXPECT_EQ(box->findChild<QLabel*>("labTime")->text(), QString("关闭倒计时 2 s"));
        QTest::keyClicks(box->findChild<QLineEdit*>("txtValue"), "late");
        // Calling the tick by name avoids waiting for real time. Box and test share a thread, so
        // each call runs immediately: two ticks use up the two seconds and the box closes without
        // the typed text.
        QMetaObject::invokeMethod(box, "checkSec");
        QMetaObject::invokeMethod(box, "checkSec");
      },
      &ok, "x", 0, 2, QString(), false);
  EXPECT_FALSE(ok);
  EXPECT_EQ(v, QString());
}

TEST(KitInputBox, ResultCodesAndSingleton) {
  KitInputBox box;
  box.setParameter("t", 0, 0, QString(), false);
  // exec() blocks until the box closes, so the click must be queued beforehand; the zero timer
  // fires once the box's own event loop runs.
  QTimer::singleShot(0, [&] { click(&box, "btnOk"); });
  EXPECT_EQ(box.exec(), 1024);
  // The same box is run a second time without a new setParameter call, so closing it must leave it
  // usable.
  QTimer::singleShot(0, [&] { click(&box, "btnCancel"); });
  EXPECT_EQ(box.exec(), 4194304);
  EXPECT_EQ(KitInputBox::instance(), KitInputBox::instance());
  EXPECT_EQ(KitInputBox::instance()->size(), QSize(280, 150));
}

}  // namespace

// The frameless window: its title bar, dragging, maximising, the setters and its signals.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

#include "app/kit/kitdefaults.h"
#include "app/kit/kitinputbox.h"
#include "app/kit/kitmessagebox.h"
#include "app/kit/kitwidget.h"
#include "tests/kit/kit_test_util.h"

using kittest::sendMouse;

namespace {

// A window with a form of its own, as the program's dialogs have: its setup connects the
// title buttons' slots by name once more.
class FormWindow : public KitWidget {
 public:
  // By now the base constructor has built the buttons, so Qt finds them by name and tries to
  // connect the matching slots again. If a second connection were made, one click would run its
  // slot twice.
  FormWindow() { QMetaObject::connectSlotsByName(this); }
};

// The screen without the space reserved for task bars and docks. Tests that compare with it expect
// the window on the primary screen.
QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(KitWidget, BuildsTheTitleBar) {
  KitWidget w;
  EXPECT_EQ(w.objectName(), QString("KitWidget"));
  EXPECT_EQ(w.size(), QSize(900, 750));
  // The hints differ from the starting size, so the 900 by 750 above is set explicitly and does
  // not follow from sizeHint().
  EXPECT_EQ(w.sizeHint(), QSize(600, 450));
  EXPECT_EQ(w.minimumSizeHint(), QSize(200, 150));
  EXPECT_EQ(w.property("form").toBool(), true);
  EXPECT_EQ(w.findChild<QWidget*>("widgetTitle")->property("form").toString(), QString("title"));
  // The flags are masked first because windowFlags() also carries the window type and possibly
  // other bits, which would break a plain comparison.
  EXPECT_EQ(w.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint),
            Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
  for (const char* name : {"widgetMain", "widgetTitle", "labIco", "labTitle", "widgetMenu", "btnMenu", "btnMenu_Min",
                           "btnMenu_Max", "btnMenu_Close", "widget"})
    EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;
  // Compared with the shared default and not with a fixed code, because setIcon can change that
  // default for the whole process.
  EXPECT_EQ(w.iconLabel()->text(), QString(KitDefaults::titleIconGlyph));
  EXPECT_EQ(w.iconLabel()->font().pointSize(), 11);
  EXPECT_EQ(w.minButton()->text(), QString(QChar(0xF068)));
  EXPECT_EQ(w.maxButton()->text(), QString(QChar(0xF2D0)));
  EXPECT_EQ(w.closeButton()->text(), QString(QChar(0xF00D)));
  EXPECT_EQ(w.closeButton()->font().pointSize(), 9);
  // The window is never shown here, so isVisible() would be false for every child. isHidden()
  // tells whether the button itself was hidden.
  EXPECT_TRUE(w.menuButton()->isHidden());
  EXPECT_EQ(w.menuButton()->popupMode(), QToolButton::InstantPopup);
  EXPECT_EQ(w.menuButton()->actions().size(), 13);
  EXPECT_EQ(w.alignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_FALSE(w.isMaximised());
}

TEST(KitWidget, FirstWindowHandsItsTitleIconToBothBoxes) {
  KitWidget w;
  // Setting the icon on one window reaches beyond it: the shared default changes, and the two
  // singleton boxes, which exist independently of this window, take the new glyph too.
  w.setIcon(KitWidget::Widget_Icon, QChar(0xF015), 11);
  EXPECT_EQ(KitDefaults::titleIconGlyph, QChar(0xF015));
  EXPECT_EQ(KitMessageBox::instance()->findChild<QLabel*>("labIco")->text(), QString(QChar(0xF015)));
  EXPECT_EQ(KitInputBox::instance()->findChild<QLabel*>("labIco")->text(), QString(QChar(0xF015)));
  KitWidget later;  // windows made later take the new default
  EXPECT_EQ(later.iconLabel()->text(), QString(QChar(0xF015)));
}

TEST(KitWidget, LeftDragOnTitleOrContentMovesTheWindow) {
  KitWidget w;
  w.resize(400, 300);
  w.move(50, 60);
  w.show();
  QWidget* title = w.findChild<QWidget*>("widgetTitle");
  struct Case {
    QWidget* target;
  } cases[] = {{title}, {&w}};
  for (const Case& c : cases) {
    // Read anew in each pass, because the previous pass has already moved the window.
    const QPoint start = w.pos();
    // The press fixes the grab point. Moving from (40, 10) to (70, 30) must shift the window by
    // the difference, (30, 20), whether the title bar or the window itself receives the events.
    EXPECT_TRUE(sendMouse(c.target, QEvent::MouseButtonPress, QPoint(40, 10), Qt::LeftButton, Qt::LeftButton));
    // A move event names no button of its own; the held button is in the buttons argument, as Qt
    // does it for real moves.
    EXPECT_TRUE(sendMouse(c.target, QEvent::MouseMove, QPoint(70, 30), Qt::NoButton, Qt::LeftButton));
    EXPECT_EQ(w.pos(), start + QPoint(30, 20));
    EXPECT_TRUE(sendMouse(c.target, QEvent::MouseButtonRelease, QPoint(70, 30), Qt::LeftButton, Qt::NoButton));
    // No button held: no move.
    sendMouse(c.target, QEvent::MouseMove, QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(w.pos(), start + QPoint(30, 20));
  }
}

TEST(KitWidget, FilterConsumesWhatTheDragTakes) {
  KitWidget w;
  w.show();
  QWidget* title = w.findChild<QWidget*>("widgetTitle");
  // Calls the filter directly, so its return value is seen on its own. Through sendMouse, true
  // could also mean that the widget accepted the event.
  auto filter = [&](QObject* target, QEvent::Type type, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, QPointF(5, 5), QPointF(w.mapToGlobal(QPoint(5, 5))), b, bs, Qt::NoModifier);
    return w.eventFilter(target, &e);
  };
  // A right press is not taken and starts no drag, so it stays available to the widget under the
  // pointer.
  EXPECT_FALSE(filter(&w, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton));
  EXPECT_FALSE(filter(&w, QEvent::MouseMove, Qt::NoButton, Qt::RightButton));  // no drag started
  // A release is consumed even though no drag was running.
  EXPECT_TRUE(filter(title, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton));
  EXPECT_TRUE(filter(title, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton));
  EXPECT_TRUE(filter(title, QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton));  // any release ends it
  // The left button is reported as held, yet the move is not taken: a drag depends on a press seen
  // earlier, not on the button state in the move event.
  EXPECT_FALSE(filter(title, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton));
}

TEST(KitWidget, MaximiseToggleAndNoDragWhileMaximised) {
  KitWidget w;
  w.setGeometry(100, 100, 400, 300);
  w.show();
  // Taken after show(), so that restoring is compared with the geometry the window really had on
  // screen.
  const QRect normal = w.geometry();
  QTest::mouseClick(w.maxButton(), Qt::LeftButton);
  EXPECT_TRUE(w.isMaximised());
  EXPECT_EQ(w.geometry(), availableArea());
  EXPECT_EQ(w.maxButton()->text(), QString(QChar(0xF2D2)));

  // On a normal window this press and move would shift it by (50, 50). While maximised the
  // geometry must stay put.
  sendMouse(&w, QEvent::MouseButtonPress, QPoint(40, 10), Qt::LeftButton, Qt::LeftButton);
  sendMouse(&w, QEvent::MouseMove, QPoint(90, 60), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(w.geometry(), availableArea());
  // The release ends the gesture, so no half-finished drag can affect the toggle that follows.
  sendMouse(&w, QEvent::MouseButtonRelease, QPoint(90, 60), Qt::LeftButton, Qt::NoButton);

  QTest::mouseClick(w.maxButton(), Qt::LeftButton);
  EXPECT_FALSE(w.isMaximised());
  EXPECT_EQ(w.geometry(), normal);
  EXPECT_EQ(w.maxButton()->text(), QString(QChar(0xF2D0)));
}

// FormWindow repeats the connection of slots by name. If that doubled them, the maximise click
// would toggle twice and leave the window as it was, and closing would be emitted twice.
TEST(KitWidget, OneClickTogglesOnceAlsoWithAForm) {
  FormWindow w;
  w.setGeometry(100, 100, 400, 300);
  w.show();
  QSignalSpy closing(&w, &KitWidget::closing);
  QTest::mouseClick(w.maxButton(), Qt::LeftButton);
  EXPECT_TRUE(w.isMaximised());
  QTest::mouseClick(w.closeButton(), Qt::LeftButton);
  EXPECT_EQ(closing.count(), 1);
  EXPECT_FALSE(w.isVisible());
}

TEST(KitWidget, DoubleClickMaximisesOnlyWithTheMaximiseButton) {
  KitWidget w;
  w.setGeometry(100, 100, 400, 300);
  w.show();
  QWidget* title = w.findChild<QWidget*>("widgetTitle");
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(w.mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  // A double click on the title maximises and one on the window itself restores, so both targets
  // lead to the same toggle. One event object serves for all the calls because the filter is
  // called directly.
  EXPECT_TRUE(w.eventFilter(title, &dbl));
  EXPECT_TRUE(w.isMaximised());
  EXPECT_TRUE(w.eventFilter(&w, &dbl));
  EXPECT_FALSE(w.isMaximised());

  // Leaving only the close button also switches off the double click. The filter then returns
  // false, so the event goes on to the widget as usual.
  w.setOnlyCloseBtn();
  EXPECT_FALSE(w.eventFilter(title, &dbl));
  EXPECT_FALSE(w.isMaximised());
  EXPECT_TRUE(w.minButton()->isHidden());
  EXPECT_FALSE(w.closeButton()->isHidden());
}

TEST(KitWidget, SetIconNormalChangesTheMaximiseGlyphAtOnce) {
  KitWidget w;
  w.show();
  QTest::mouseClick(w.maxButton(), Qt::LeftButton);
  ASSERT_TRUE(w.isMaximised());
  // The window is still maximised, so its button shows a different glyph at this moment. The new
  // one must appear without waiting for the next toggle, and the shared default changes along with
  // it.
  w.setIcon(KitWidget::Widget_Normal, QChar(0xF065));
  EXPECT_EQ(w.maxButton()->text(), QString(QChar(0xF065)));
  EXPECT_EQ(KitDefaults::normalGlyph, QChar(0xF065));
  QTest::mouseClick(w.maxButton(), Qt::LeftButton);  // restoring uses the new default
  EXPECT_EQ(w.maxButton()->text(), QString(QChar(0xF065)));
  // The casts produce numbers that setIcon has no element for. Neither the button text nor, as
  // checked after the loop, the shared default may change.
  for (int other : {9, 6, -1}) {  // other values: ignored
    w.setIcon(static_cast<KitWidget::Widget>(other), QChar('x'));
    EXPECT_EQ(w.maxButton()->text(), QString(QChar(0xF065))) << other;
  }
  EXPECT_EQ(KitDefaults::normalGlyph, QChar(0xF065));
}

TEST(KitWidget, VisibilityAndPictureSetters) {
  KitWidget w;
  w.setVisible(KitWidget::Widget_Close, false);
  EXPECT_TRUE(w.closeButton()->isHidden());
  w.setVisible(KitWidget::Widget_Close);
  EXPECT_FALSE(w.closeButton()->isHidden());
  w.setVisible(KitWidget::Widget_Icon, false);
  EXPECT_TRUE(w.iconLabel()->isHidden());
  // Widget_Normal changes the maximise button's glyph in setIcon, but it is no widget that can be
  // hidden, so the button stays.
  w.setVisible(KitWidget::Widget_Normal, false);  // nothing
  EXPECT_FALSE(w.maxButton()->isHidden());

  w.setPixmap(KitWidget::Widget_Icon, ":/image/msg_info.png", QSize(20, 10));
  // The square picture is fitted into 20 by 10. The height is the tighter limit, so the result is
  // 10 by 10 and not stretched.
  EXPECT_EQ(w.iconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(10, 10));  // aspect ratio kept
  w.setPixmap(KitWidget::Widget_Close, ":/image/btn_close.png");
  EXPECT_FALSE(w.closeButton()->icon().isNull());
  // As with visibility, Widget_Normal is ignored here and the maximise button gets no icon.
  w.setPixmap(KitWidget::Widget_Normal, ":/image/btn_close.png");
  EXPECT_TRUE(w.maxButton()->icon().isNull());

  // A number outside the elements changes nothing.
  for (int other : {9, 6, -1}) {
    w.setVisible(static_cast<KitWidget::Widget>(other), false);
    w.setPixmap(static_cast<KitWidget::Widget>(other), ":/image/btn_close.png");
  }
  EXPECT_FALSE(w.maxButton()->isHidden());
  EXPECT_FALSE(w.minButton()->isHidden());
  EXPECT_TRUE(w.maxButton()->icon().isNull());
  EXPECT_TRUE(w.minButton()->icon().isNull());
}

TEST(KitWidget, TitleAlignmentAndMainWidget) {
  KitWidget w;
  w.setTitle("Hello");
  EXPECT_EQ(w.titleLabel()->text(), QString("Hello"));
  EXPECT_EQ(w.windowTitle(), QString("Hello"));
  EXPECT_EQ(w.property("title").toString(), QString("Hello"));
  // The window title is changed behind setTitle's back. If the repeated "Hello" were applied
  // again, it would overwrite this text, so the next check shows that an equal title is skipped.
  w.setWindowTitle("changed elsewhere");
  w.setTitle("Hello");  // the same text: nothing changes
  EXPECT_EQ(w.windowTitle(), QString("changed elsewhere"));

  w.setAlignment(Qt::AlignCenter);
  EXPECT_EQ(w.titleLabel()->alignment(), Qt::AlignCenter);
  EXPECT_EQ(w.alignment(), Qt::AlignCenter);

  auto* first = new QWidget;
  first->resize(320, 200);
  auto* second = new QWidget;
  // The window takes its size from the embedded widget: 320 wide, and 200 plus the title bar's
  // height tall. The widget becomes a child of the content area, so the window deletes it.
  w.setMainWidget(first);
  EXPECT_EQ(w.embeddedWidget(), first);
  EXPECT_EQ(first->parentWidget(), w.findChild<QWidget*>("widget"));
  EXPECT_EQ(w.width(), 320);
  EXPECT_EQ(w.height(), 200 + w.findChild<QWidget*>("widgetTitle")->height());
  const QSize size = w.size();
  // Only the first main widget counts. The second is left without a parent and the size stays as
  // it was, so ownership remains with the caller, who deletes it below.
  w.setMainWidget(second);
  EXPECT_EQ(w.embeddedWidget(), first);
  EXPECT_EQ(w.size(), size);
  EXPECT_EQ(second->parentWidget(), nullptr);
  delete second;

  w.setTitleHeight(44);
  EXPECT_EQ(w.findChild<QWidget*>("widgetTitle")->height(), 44);
  // One call sets the width for the buttons and the title icon alike.
  w.setBtnWidth(40);
  EXPECT_EQ(w.closeButton()->maximumWidth(), 40);
  EXPECT_EQ(w.iconLabel()->minimumWidth(), 40);
}

TEST(KitWidget, MinimiseHidesWithMinHide) {
  KitWidget w;
  w.show();
  w.setMinHide(true);
  // With this setting the minimise button hides the window instead of minimising it, so the window
  // state keeps no minimised flag and a plain show() brings it back.
  QTest::mouseClick(w.minButton(), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  w.show();
  EXPECT_TRUE(w.isVisible());
  w.setMinHide(false);
  QTest::mouseClick(w.minButton(), Qt::LeftButton);
  // The state is a set of flags, so the minimised bit is tested on its own.
  EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
}

TEST(KitWidget, HiddenTitleBarStillDrags) {
  KitWidget w;
  w.setGeometry(100, 100, 300, 200);
  auto* content = new QLabel("content", &w);  // placed on the window directly
  content->setGeometry(10, 10, 100, 30);
  // Hiding the title bar takes the main area with it, so content placed directly on the window is
  // what the user can still grab.
  w.hideTitleBar();
  w.show();
  EXPECT_FALSE(w.findChild<QWidget*>("widgetMain")->isVisible());
  EXPECT_FALSE(w.findChild<QWidget*>("widgetTitle")->isVisible());
  const QPoint start = w.pos();
  // The events go to the child label, not to the window, and must still drag the window: from (5,
  // 5) to (25, 15) is a shift of (20, 10).
  sendMouse(content, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
  sendMouse(content, QEvent::MouseMove, QPoint(25, 15), Qt::NoButton, Qt::LeftButton);
  sendMouse(content, QEvent::MouseButtonRelease, QPoint(25, 15), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(w.pos(), start + QPoint(20, 10));
}

TEST(KitWidget, StyleMenuEmitsThePathAndAppliesNothing) {
  KitWidget w;
  // changeStyle is overloaded, so the spy has to be told which form to watch.
  QSignalSpy spy(&w, qOverload<const QString&>(&KitWidget::changeStyle));
  const QString before = qApp->styleSheet();
  const QList<QAction*> actions = w.menuButton()->actions();
  ASSERT_EQ(actions.size(), 13);
  EXPECT_EQ(actions[0]->text(), QString("银色"));
  EXPECT_EQ(actions[12]->text(), QString("白色扁平"));
  actions[10]->trigger();
  actions[1]->trigger();
  ASSERT_EQ(spy.count(), 2);
  // The first index is the emission and the second its argument, so the paths appear in the order
  // of the triggers: entry 10, then entry 1.
  EXPECT_EQ(spy[0][0].toString(), QString(":/qss/psblack.css"));
  EXPECT_EQ(spy[1][0].toString(), QString(":/qss/blue.css"));
  // The path is chosen by the action's text, not by its position. A text without a known style
  // emits nothing, so the count stays at 2; renaming an entry means changing the lookup too.
  actions[3]->setText("unknown");
  actions[3]->trigger();
  EXPECT_EQ(spy.count(), 2);
  // The window only announces the choice. Loading and applying the style sheet is left to whoever
  // receives the signal.
  EXPECT_EQ(qApp->styleSheet(), before);
}

}  // namespace

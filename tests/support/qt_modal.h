// Working a window the code under test opens, from inside its modal loop: a timer on the GUI thread
// polls (every 10 ms, the first look in the modal loop's first round) for a shown window of a
// class (and title, and condition), and acts on it.
//
//   bool ok = false;
//   QString typed;
//   EXPECT_TRUE(testsupport::withModal<KitInputBox>(
//       [](KitInputBox* box) {
//         testsupport::typeInto(box, "txtValue", "Alice");
//         testsupport::clickButton(box, "btnOk");  // its text or its object name
//       },
//       [&] { typed = execInputBox(title, &ok, 0, 0, QString(), false); }));
//
// WhenModal looks at the active modal window only; WhenShown at every visible top-level window
// (the active modal one first), also for windows shown without a modal loop of their own. By
// default a watch acts on the first window found and stops; Watch().everyTime() acts on every
// poll that finds one (a box that may come again, a dialog worked step by step). A window that
// does not come within the time limit (30 s; Watch().within(ms), 0 for none) fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>

namespace testsupport {

struct Watch {
  bool repeat = false;
  QString title;                            // the window's title; any when empty
  int timeoutMs = 30000;                    // 0: no limit
  std::function<bool(QWidget*)> condition;  // what the window must also meet; any when empty
  int firstLookMs = 0;  // 0: the first look in the first round of the next event loop (the modal one)

  Watch& everyTime() {
    repeat = true;
    return *this;
  }
  Watch& titled(const QString& t) {
    title = t;
    return *this;
  }
  Watch& within(int ms) {
    timeoutMs = ms;
    return *this;
  }
  // The first look only after ms, for a window that settles in its loop's first rounds.
  Watch& firstLookAfter(int ms) {
    firstLookMs = ms;
    return *this;
  }
  Watch& when(std::function<bool(QWidget*)> c) {
    condition = std::move(c);
    return *this;
  }
};

namespace internal {

template <typename T>
T* matching(QWidget* w, const QString& title) {
  T* t = qobject_cast<T*>(w);
  if (!t || !t->isVisible()) return nullptr;
  if (!title.isEmpty() && t->windowTitle() != title) return nullptr;
  return t;
}

}  // namespace internal

// The active modal window when it is a visible T (with the title, when given); nullptr otherwise.
template <typename T = QWidget>
T* activeModal(const QString& title = QString()) {
  return internal::matching<T>(QApplication::activeModalWidget(), title);
}

// A visible top-level T (the active modal window first); nullptr when there is none.
template <typename T = QWidget>
T* shownWindow(const QString& title = QString()) {
  if (T* t = activeModal<T>(title)) return t;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (T* t = internal::matching<T>(w, title)) return t;
  return nullptr;
}

template <typename T>
class WindowWatch {
 public:
  WindowWatch(bool modalOnly, std::function<void(T*)> act, Watch options)
      : modalOnly_(modalOnly), act_(std::move(act)), options_(std::move(options)) {
    started_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(options_.firstLookMs > 0 ? options_.firstLookMs : 10);
    if (options_.firstLookMs == 0)
      QTimer::singleShot(0, &timer_, [this] {
        if (timer_.isActive()) poll();
      });
  }
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Whether the window came (and was acted on); how many times, with Repeat.
  bool seen() const { return count_ > 0; }
  int count() const { return count_; }
  void stop() { timer_.stop(); }

 private:
  void poll() {
    if (timer_.interval() != 10) timer_.setInterval(10);
    T* w = modalOnly_ ? activeModal<T>(options_.title) : shownWindow<T>(options_.title);
    if (w && options_.condition && !options_.condition(w)) w = nullptr;
    if (!w) {
      if (options_.timeoutMs > 0 && count_ == 0 && started_.elapsed() > options_.timeoutMs) {
        timer_.stop();
        ADD_FAILURE() << "no " << (modalOnly_ ? "modal " : "") << "window of class " << T::staticMetaObject.className()
                      << (options_.title.isEmpty() ? std::string() : " titled " + options_.title.toStdString())
                      << " within " << options_.timeoutMs << " ms";
      }
      return;
    }
    if (!options_.repeat) timer_.stop();
    ++count_;
    act_(w);
  }

  bool modalOnly_;
  std::function<void(T*)> act_;
  Watch options_;
  QElapsedTimer started_;
  QTimer timer_;
  int count_ = 0;
};

template <typename T = QWidget>
class WhenModal : public WindowWatch<T> {
 public:
  explicit WhenModal(std::function<void(T*)> act, Watch options = Watch())
      : WindowWatch<T>(true, std::move(act), std::move(options)) {}
};

template <typename T = QWidget>
class WhenShown : public WindowWatch<T> {
 public:
  explicit WhenShown(std::function<void(T*)> act, Watch options = Watch())
      : WindowWatch<T>(false, std::move(act), std::move(options)) {}
};

// Runs open (a call that shows a modal window and runs its loop, such as exec()) while act works
// the modal T; true when the window came.
template <typename T, typename Open>
bool withModal(std::function<void(T*)> act, Open&& open, Watch options = Watch()) {
  WhenModal<T> watch(std::move(act), std::move(options));
  open();
  return watch.seen();
}

// The child of window named name; the test fails when there is none.
template <typename T>
T* child(QWidget* window, const QString& name) {
  T* w = window->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

// The visible button of window whose text or object name is which; nullptr when there is none.
inline QAbstractButton* findButton(QWidget* window, const QString& which) {
  if (!window) return nullptr;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->isVisibleTo(window) && (b->text() == which || b->objectName() == which)) return b;
  return nullptr;
}

// Clicks that button; the test fails when there is none.
inline void clickButton(QWidget* window, const QString& which) {
  QAbstractButton* b = findButton(window, which);
  if (!b) {
    ADD_FAILURE() << "no button " << which.toStdString();
    return;
  }
  b->click();
}

// Sets the text of the line edit named name; the test fails when there is none.
inline void typeInto(QWidget* window, const char* name, const QString& text) {
  QLineEdit* edit = window ? window->findChild<QLineEdit*>(name) : nullptr;
  if (!edit) {
    ADD_FAILURE() << "no line edit " << name;
    return;
  }
  edit->setText(text);
}

}  // namespace testsupport

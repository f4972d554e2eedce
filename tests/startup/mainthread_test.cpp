// Qt's main thread is the program's own even when a thread started before the application object
// writes to the debug log first, as the database's thread does when its key is ready early.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/main/startup.h"

namespace {

std::vector<std::string> g_messages;

void keep(QtMsgType, const QMessageLogContext&, const QString& text) { g_messages.push_back(text.toStdString()); }

// An application-wide filter, as the program's logs of windows shown and frames painted (and the
// hook of the first frame) are: it sees the window's first paint.
class PaintWatch : public QObject {
 public:
  QObject* window = nullptr;
  bool painted = false;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == window && e->type() == QEvent::Paint && !painted) {
      painted = true;
      QCoreApplication::quit();
    }
    return false;
  }
};

TEST(QtMainThread, AThreadThatLogsBeforeTheApplicationIsNotTakenForItsMainThread) {
  claimQtMainThread();
  qInstallMessageHandler(keep);
  // Logs, then goes on (the database's thread opens the file) while the application is made.
  std::promise<void> logged, made;
  std::thread early([&] {
    qDebug() << "database key: derived";
    logged.set_value();
    made.get_future().wait();
  });
  logged.get_future().wait();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "mainthread_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  made.set_value();
  early.join();
  for (const std::string& m : g_messages) EXPECT_EQ(m.find("not created in the main() thread"), std::string::npos) << m;
  QWidget window;
  PaintWatch watch;
  watch.window = &window;
  app.installEventFilter(&watch);
  window.resize(100, 80);
  window.show();
  QTimer::singleShot(10000, &app, &QCoreApplication::quit);  // bound
  app.exec();
  EXPECT_TRUE(watch.painted) << "the application's filters see the window's first frame";
  qInstallMessageHandler(nullptr);
}

}  // namespace

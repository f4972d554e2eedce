#include "app/kit/kitsystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <ctime>

#include "platform/clock.h"
#include "platform/registry.h"

static QRect availableArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

int availableWidth() { return availableArea().width(); }

int availableHeight() { return availableArea().height(); }

void centreOnDesktop(QWidget* widget) {
  const QRect area = availableArea();
  widget->move(area.x() + (area.width() - widget->width()) / 2, area.y() + (area.height() - widget->height()) / 2);
}

bool installTranslation(const QString& qmFile) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(qmFile)) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

void useUtf8Locale() { QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8")); }

static QTime timeOfDay() { return QTime::currentTime(); }

// One slice of a wait: on the GUI thread an event loop that a timer ends (the windows stay
// responsive and the thread sleeps in the dispatcher); on any other thread a plain sleep.
static void waitSlice(int ms) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // A loop does not start once the application is quitting: the slice is then slept.
    if (loop.exec(QEventLoop::AllEvents) == -1) platform::sleepMs(static_cast<unsigned>(ms));
  } else {
    platform::sleepMs(static_cast<unsigned>(ms));
  }
}

void waitMsWithClock(int ms, QTime (*now)()) {
  const QTime end = now().addMSecs(ms);
  for (QTime t = now(); t < end; t = now()) waitSlice(std::max(1, std::min(100, t.msecsTo(end))));
}

void waitMs(int ms) { waitMsWithClock(ms, timeOfDay); }

static bool decimalField(const QString& text, int low, int high, int* value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  if (!ok || v < low || v > high) return false;
  *value = v;
  return true;
}

bool setSystemClock(const QString& year, const QString& month, const QString& day, const QString& hour,
                    const QString& minute, const QString& second) {
  // The values are parsed as numbers and handed to the system clock directly: no command runs.
  int y, mo, d, h, mi, s;
  if (!decimalField(year, 1970, 9999, &y) || !decimalField(month, 1, 12, &mo) || !decimalField(day, 1, 31, &d) ||
      !decimalField(hour, 0, 23, &h) || !decimalField(minute, 0, 59, &mi) || !decimalField(second, 0, 59, &s))
    return false;
  const QDateTime when(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
  if (!when.isValid()) return false;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(when.toSecsSinceEpoch());
  return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

bool setHklmAutoRun(const QString& name, const QString& path, bool on) {
  platform::RegistryHive hive = platform::RegistryHive::localMachine();
  return hive.writeString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", name.toStdString(),
                          on ? path.toStdString() : std::string());
}

bool hostAnswers(const QString&, int, int) { return false; }

bool internetReachable() { return hostAnswers(QStringLiteral("www.baidu.com"), 80, 1000); }

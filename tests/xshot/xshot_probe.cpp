// A window for the screenshot test: TITLE, WIDTHxHEIGHT, a Chinese text; prints "shown" once
// the window is on the display and painted, and stays until it is ended.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// Prints "shown" after the first paint of the window it watches.
class FirstPaint : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      QTimer::singleShot(0, [] {
        std::printf("shown\n");
        std::fflush(stdout);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: xshot_probe TITLE WIDTHxHEIGHT\n");
    return 2;
  }
  const QStringList size = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
  QWidget w;
  w.setWindowFlags(Qt::FramelessWindowHint);
  w.setWindowTitle(QString::fromUtf8(argv[1]));
  w.setFixedSize(size.value(0).toInt(), size.value(1).toInt());
  w.setStyleSheet(QStringLiteral("background: rgb(255, 212, 45);"));
  auto* layout = new QVBoxLayout(&w);
  auto* label = new QLabel(QString::fromUtf8("用指纹登录电脑"));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  w.move(10, 10);
  FirstPaint painted;
  w.installEventFilter(&painted);
  w.show();
  return app.exec();
}

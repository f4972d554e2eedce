// The anchor of the start-up benchmark: the least a Qt widgets program does to show one window
// with the desktop program's fonts. The application font is the one Tessaly's main sets
// ("Microsoft Yahei", 12 pt); the window, of the login window's size, holds a label and a button
// with Chinese text so that the fonts are resolved as they are for a real window. It writes the
// same debug line as Tessaly when its window shows ("window shown: <class> ...", from an event
// filter on the Show event) and the same line when its first frame is painted (FramePaintLog), on
// the same Qt platform.
#define QT_MESSAGELOGCONTEXT
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main/framepaintlog.h"

namespace {

class ShowLog : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow())
        qDebug().noquote() << QStringLiteral("window shown: %1 \"%2\" %3x%4")
                                  .arg(QLatin1String(w->metaObject()->className()), w->windowTitle())
                                  .arg(w->width())
                                  .arg(w->height());
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  qSetMessagePattern(QStringLiteral("%{file}:%{line} %{function}: %{message}"));
  app.installEventFilter(new ShowLog(&app));
  app.installEventFilter(new FramePaintLog(&app));
  QApplication::setFont(QFont(QStringLiteral("Microsoft Yahei"), 12));

  QDialog window;
  window.setWindowTitle(QStringLiteral("minimal"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("请您使用登记过的指纹登录")));
  layout->addWidget(new QPushButton(QStringLiteral("使用电脑密码登录")));
  window.setFixedSize(332, 528);
  window.show();
  return app.exec();
}

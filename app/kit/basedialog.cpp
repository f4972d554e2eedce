#include "app/kit/basedialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QThread>

#include "app/kit/kitsystem.h"
#include "app/util/appconstants.h"
#include "ui_basedialog.h"

#include <cstdio>
#include <cstdlib>

namespace {

BaseDialog::ExitHook& exitHook() {
  static BaseDialog::ExitHook hook;
  return hook;
}

}  // namespace

void BaseDialog::setExitHook(ExitHook hook) { exitHook() = std::move(hook); }

void BaseDialog::endProgram(int code) {
  if (exitHook()) {
    exitHook()(code);
    return;
  }
  std::fflush(nullptr);
  QCoreApplication* app = QCoreApplication::instance();
  if (app && app->thread()->loopLevel() > 0) {
    QCoreApplication::exit(code);  // main returns what exec returns
    return;
  }
  std::exit(code);
}

BaseDialog::BaseDialog(QWidget* parent) : KitWidget(parent), ui(new Ui::BaseDialog), savedPos(0, 0) {
  ui->setupUi(this);

  iconLabel()->setText(QString());
  setWindowTitle(markerTitle());
  iconLabel()->setFixedWidth(138);
  iconLabel()->setStyleSheet(QStringLiteral("background-image:url(:/kovaImages/title.fw.png)"));

  setOnlyCloseBtn();
  setVisible(Widget_Min, false);

  connect(this, &BaseDialog::s_showDlg, this, &QWidget::show);
  connect(this, &BaseDialog::s_hideDlg, this, &QWidget::hide);
  connect(this, &BaseDialog::s_showFrame, this, &BaseDialog::showFrame);
  connect(this, &BaseDialog::s_moveHide, this, &BaseDialog::moveHide);
  connect(this, &BaseDialog::s_moveBack, this, &BaseDialog::moveBack);
  connect(this, &BaseDialog::s_close, this, &QWidget::close);
}

BaseDialog::~BaseDialog() = default;

QString BaseDialog::markerTitle() {
  return QStringLiteral("_-_-_-|") + productDisplayName() + QStringLiteral("|_-_-_-");
}

void BaseDialog::delayShort() { waitMs(600); }

void BaseDialog::delayMs(int ms) { waitMs(ms); }

void BaseDialog::centerFrame(QWidget* frame) {
  // The 15 pixels make room for the title bar (30 high); a window without one shows its page
  // whole, from its top edge (the new-device pages and the identify tip are as big as their
  // windows).
  const int titleShift = titleBarHidden() ? 0 : 15;
  frame->move((width() - frame->width()) / 2, (height() - frame->height()) / 2 + titleShift);
}

void BaseDialog::hideAllFrames() {
  for (QWidget* frame : frames) frame->move(-2000, -2000);
}

void BaseDialog::moveToScreenCenter() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize desk = screen ? screen->virtualSize() : QSize();
  move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
}

void BaseDialog::fixDialogSize() {
  resize(859, 596);
  setFixedSize(859, 596);
}

void BaseDialog::showFrame(const QString& frameName) {
  hideAllFrames();
  for (QWidget* frame : frames) {
    if (frame->objectName() == frameName) {
      centerFrame(frame);
      // Walks on a display follow the pages through this line.
      qDebug().noquote() << "frame shown:" << metaObject()->className() << frameName;
      break;
    }
  }
}

void BaseDialog::moveHide() {
  savedPos = pos();
  move(-10000, -10000);
}

void BaseDialog::moveBack() { move(savedPos); }

void BaseDialog::logRetranslated() const { qDebug().noquote() << objectName() + QStringLiteral(" retranslateUi"); }

void BaseDialog::playMovie(QLabel* label, QMovie*& movie, const QString& file) {
  if (movie) {
    movie->stop();
    delete movie;
  }
  movie = new QMovie(file, QByteArray(), this);
  label->setMovie(movie);
  movie->start();
}

void BaseDialog::changeEvent(QEvent* event) {
  if (retranslateOnLanguageChange(ui.data(), event)) return;
  QWidget::changeEvent(event);
}

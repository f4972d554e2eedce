#include "app/kit/iconhelper.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "app/kit/kitdefaults.h"
#include "app/kit/kitstyle.h"

// Made on first use (thread-safe), owned by the application object.
IconHelper* IconHelper::instance() {
  static IconHelper* const helper = new IconHelper(QCoreApplication::instance());
  return helper;
}

IconHelper::IconHelper(QObject* parent) : QObject(parent) {
  initKitResources();
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/image/fontawesome-webfont.ttf"));
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    qDebug() << "load fontawesome-webfont.ttf error";
  } else {
    iconFont = QFont(families.first());
    loaded_ = true;
  }
}

void IconHelper::setGlyph(QLabel* label, QChar glyph, int size) {
  iconFont.setPointSize(size);
  label->setFont(iconFont);
  label->setText(QString(glyph));
}

void IconHelper::setGlyph(QAbstractButton* button, QChar glyph, int size) {
  iconFont.setPointSize(size);
  button->setFont(iconFont);
  button->setText(QString(glyph));
}

QPixmap IconHelper::glyphPixmap(const QString& color, QChar glyph, int size, int width, int height) {
  QPixmap pix(width, height);
  pix.fill(Qt::transparent);
  QPainter painter(&pix);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  painter.setPen(QColor(color));
  painter.setBrush(QColor(color));
  iconFont.setPointSize(size);
  painter.setFont(iconFont);
  painter.drawText(pix.rect(), Qt::AlignCenter, QString(glyph));
  painter.end();
  return pix;
}

QPixmap IconHelper::buttonPixmap(QToolButton* button, bool normal) const {
  const int i = glyphButtons.indexOf(button);
  if (i < 0) return QPixmap();
  return normal ? normalPixmaps.at(i) : darkPixmaps.at(i);
}

void IconHelper::registerButtons(const QList<QToolButton*>& buttons, const QList<int>& glyphs, int iconSize,
                                 int iconWidth, int iconHeight, const QString& normalTextColor,
                                 const QString& darkTextColor) {
  for (int i = 0; i < buttons.size(); ++i) {
    QToolButton* btn = buttons.at(i);
    const QChar glyph(glyphs.at(i));
    QPixmap normal = glyphPixmap(normalTextColor, glyph, iconSize, iconWidth, iconHeight);
    QPixmap dark = glyphPixmap(darkTextColor, glyph, iconSize, iconWidth, iconHeight);
    btn->setIcon(QIcon(normal));
    btn->setIconSize(QSize(iconWidth, iconHeight));
    btn->installEventFilter(this);
    // A button that goes is forgotten, so a later object at its address is not taken for it.
    connect(btn, &QObject::destroyed, this, [this](QObject* gone) {
      for (int j = glyphButtons.size() - 1; j >= 0; --j) {
        if (static_cast<QObject*>(glyphButtons.at(j)) == gone) {
          glyphButtons.removeAt(j);
          normalPixmaps.removeAt(j);
          darkPixmaps.removeAt(j);
        }
      }
    });
    glyphButtons.append(btn);
    normalPixmaps.append(normal);
    darkPixmaps.append(dark);
  }
}

static QString toolButtonRules(const QString& normalBgColor, const QString& darkBgColor, const QString& normalTextColor,
                               const QString& darkTextColor) {
  QStringList qss;
  qss << QStringLiteral("QToolButton{border-width:0px;}");
  qss << QStringLiteral("QToolButton{background-color:%1;color:%2;}").arg(normalBgColor, normalTextColor);
  qss << QStringLiteral("QToolButton:hover,QToolButton:pressed,QToolButton:checked{background-color:%1;color:%2;}")
             .arg(darkBgColor, darkTextColor);
  return qss.join(QString());
}

void IconHelper::styleNavButtons(QWidget* widget, const QList<QToolButton*>& buttons, const QList<int>& glyphs,
                                 int iconSize, int iconWidth, int iconHeight, const QString& type, int borderWidth,
                                 const QString& borderColor, const QString& normalBgColor, const QString& darkBgColor,
                                 const QString& normalTextColor, const QString& darkTextColor) {
  if (buttons.isEmpty() || buttons.size() != glyphs.size()) return;
  const QString nav =
      navStyleSheet(type, borderWidth, borderColor, normalBgColor, darkBgColor, normalTextColor, darkTextColor);
  widget->setStyleSheet(nav + QStringLiteral("QWidget#%1{background:%2;}").arg(widget->objectName(), normalBgColor) +
                        toolButtonRules(normalBgColor, darkBgColor, normalTextColor, darkTextColor));
  registerButtons(buttons, glyphs, iconSize, iconWidth, iconHeight, normalTextColor, darkTextColor);
}

void IconHelper::styleNavButtons(QFrame* frame, const QList<QToolButton*>& buttons, const QList<int>& glyphs,
                                 int iconSize, int iconWidth, int iconHeight, const QString& normalBgColor,
                                 const QString& darkBgColor, const QString& normalTextColor,
                                 const QString& darkTextColor) {
  if (buttons.isEmpty() || buttons.size() != glyphs.size()) return;
  frame->setStyleSheet(toolButtonRules(normalBgColor, darkBgColor, normalTextColor, darkTextColor));
  registerButtons(buttons, glyphs, iconSize, iconWidth, iconHeight, normalTextColor, darkTextColor);
}

bool IconHelper::eventFilter(QObject* watched, QEvent* event) {
  if (auto* btn = qobject_cast<QToolButton*>(watched)) {
    const int i = glyphButtons.indexOf(btn);
    if (i >= 0) {
      if (event->type() == QEvent::Enter) {
        btn->setIcon(QIcon(darkPixmaps.at(i)));
      } else if (event->type() == QEvent::Leave) {
        btn->setIcon(QIcon(btn->isChecked() ? darkPixmaps.at(i) : normalPixmaps.at(i)));
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

#include "app/kit/kitstyle.h"

#include <QWidget>

QString styleByNumber(KitWidget::Style style) {
  static const char* const paths[] = {":/qss/silvery.css",   ":/qss/blue.css",    ":/qss/lightblue.css",
                                      ":/qss/darkblue.css",  ":/qss/gray.css",    ":/qss/lightgray.css",
                                      ":/qss/darkgray.css",  ":/qss/black.css",   ":/qss/lightblack.css",
                                      ":/qss/darkblack.css", ":/qss/psblack.css", ":/qss/flatblack.css",
                                      ":/qss/flatwhite.css"};
  const int i = static_cast<int>(style);
  if (i < 0 || i >= static_cast<int>(sizeof paths / sizeof paths[0])) return QStringLiteral(":/qss/blue.css");
  return QString::fromLatin1(paths[i]);
}

void styleByFile(const QString&) {}

void styleByFile(const QString&, const QString&, const QString&) {}

void qssColors(const QString& qss, QString& textColor, QString& panelColor, QString& borderColor,
               QString& normalColorStart, QString& normalColorEnd, QString& darkColorStart, QString& darkColorEnd,
               QString& highColor) {
  struct Key {
    const char* name;
    QString* out;
  } keys[] = {{"TextColor:", &textColor},           {"PanelColor:", &panelColor},
              {"BorderColor:", &borderColor},       {"NormalColorStart:", &normalColorStart},
              {"NormalColorEnd:", &normalColorEnd}, {"DarkColorStart:", &darkColorStart},
              {"DarkColorEnd:", &darkColorEnd},     {"HighColor:", &highColor}};
  for (const Key& key : keys) {
    const QString name = QString::fromLatin1(key.name);
    const int at = qss.indexOf(name);
    if (at >= 0) *key.out = qss.mid(at + name.size(), 7);
  }
}

QString navStyleSheet(const QString& type, int borderWidth, const QString& borderColor, const QString& normalBgColor,
                      const QString& darkBgColor, const QString& normalTextColor, const QString& darkTextColor) {
  const QString b = QString::number(borderWidth);
  const QString p = QString::number(borderWidth * 2);
  QString side;
  if (type == QLatin1String("top"))
    side = QStringLiteral("border-width:%1px 0px 0px 0px;padding:%1px %2px %2px %2px;").arg(b, p);
  else if (type == QLatin1String("right"))
    side = QStringLiteral("border-width:0px %1px 0px 0px;padding:%2px %1px %2px %2px;").arg(b, p);
  else if (type == QLatin1String("bottom"))
    side = QStringLiteral("border-width:0px 0px %1px 0px;padding:%2px %2px %1px %2px;").arg(b, p);
  else if (type == QLatin1String("left"))
    side = QStringLiteral("border-width:0px 0px 0px %1px;padding:%2px %2px %2px %1px;").arg(b, p);
  QString qss;
  qss += QStringLiteral(
             "QWidget[flag=\"%1\"] QAbstractButton{border-style:none;border-radius:0px;padding:5px;"
             "color:%2;background:%3;}")
             .arg(type, normalTextColor, normalBgColor);
  qss += QStringLiteral(
             "QWidget[flag=\"%1\"] QAbstractButton:hover,QWidget[flag=\"%1\"] QAbstractButton:pressed,"
             "QWidget[flag=\"%1\"] QAbstractButton:checked{border-style:solid;%2border-color:%3;"
             "color:%4;background:%5;}")
             .arg(type, side, borderColor, darkTextColor, darkBgColor);
  return qss;
}

void setNavStyle(QWidget* widget, const QString& type, int borderWidth, const QString& borderColor,
                 const QString& normalBgColor, const QString& darkBgColor, const QString& normalTextColor,
                 const QString& darkTextColor) {
  widget->setStyleSheet(
      navStyleSheet(type, borderWidth, borderColor, normalBgColor, darkBgColor, normalTextColor, darkTextColor));
}

// The kit's style helpers: the style sheet path of a KitWidget style, the colours named in a
// style sheet and the navigation-bar style sheet. The kit applies none of these itself.
#pragma once

#include <QString>

#include "app/kit/kitwidget.h"

class QWidget;

QString styleByNumber(KitWidget::Style style);  // the style sheet path of the style
void styleByFile(const QString& qssFile);
void styleByFile(const QString& qssFile, const QString& paletteColor, const QString& textColor);
void qssColors(const QString& qss, QString& textColor, QString& panelColor, QString& borderColor,
               QString& normalColorStart, QString& normalColorEnd, QString& darkColorStart, QString& darkColorEnd,
               QString& highColor);
QString navStyleSheet(const QString& type, int borderWidth, const QString& borderColor, const QString& normalBgColor,
                      const QString& darkBgColor, const QString& normalTextColor, const QString& darkTextColor);
void setNavStyle(QWidget* widget, const QString& type, int borderWidth, const QString& borderColor,
                 const QString& normalBgColor, const QString& darkBgColor, const QString& normalTextColor,
                 const QString& darkTextColor);

// The icon font: puts glyphs of the Font Awesome web font on labels and buttons, and paints
// glyph pictures for a bar of tool buttons.
#pragma once

#include <QChar>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QFrame;
class QLabel;
class QToolButton;
class QWidget;

class IconHelper : public QObject {
  Q_OBJECT

 public:
  // The process-wide object (parent: the application object), created on first use.
  static IconHelper* instance();

  void setGlyph(QLabel* label, QChar glyph, int size = 9);
  void setGlyph(QAbstractButton* button, QChar glyph, int size = 9);
  // A width x height transparent picture with the glyph centred in colour.
  QPixmap glyphPixmap(const QString& color, QChar glyph, int size, int width, int height);
  // The picture stored for a button registered by styleNavButtons(); empty for any other.
  QPixmap buttonPixmap(QToolButton* button, bool normal) const;

  void styleNavButtons(QWidget* widget, const QList<QToolButton*>& buttons, const QList<int>& glyphs, int iconSize,
                       int iconWidth, int iconHeight, const QString& type, int borderWidth, const QString& borderColor,
                       const QString& normalBgColor, const QString& darkBgColor, const QString& normalTextColor,
                       const QString& darkTextColor);
  void styleNavButtons(QFrame* frame, const QList<QToolButton*>& buttons, const QList<int>& glyphs, int iconSize,
                       int iconWidth, int iconHeight, const QString& normalBgColor, const QString& darkBgColor,
                       const QString& normalTextColor, const QString& darkTextColor);

  // The font in use (the default font when the icon font could not be loaded).
  QFont font() const { return iconFont; }
  bool iconFontLoaded() const { return loaded_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit IconHelper(QObject* parent);
  void registerButtons(const QList<QToolButton*>& buttons, const QList<int>& glyphs, int iconSize, int iconWidth,
                       int iconHeight, const QString& normalTextColor, const QString& darkTextColor);

  QFont iconFont;
  bool loaded_ = false;
  QList<QToolButton*> glyphButtons;
  QList<QPixmap> normalPixmaps;
  QList<QPixmap> darkPixmaps;
};

// The kit's class-wide defaults: the icon font glyphs of the title bars and the icon font size.
#pragma once

#include <QChar>
#include <QString>

struct KitDefaults {
  static QChar titleIconGlyph;  // U+F072 plane
  static QChar menuGlyph;       // U+F0D7 caret-down
  static QChar minGlyph;        // U+F068 minus
  static QChar maxGlyph;        // U+F2D2 window-restore: shown while maximised
  static QChar normalGlyph;     // U+F2D0 window-maximize: shown while not maximised
  static QChar closeGlyph;      // U+F00D times
  static int iconFontSize;      // 9
  // The size of the boxes' title icon, given by the latest title bar (0: iconFontSize + 2).
  static int boxTitleIconSize;
  static QString configFile;  // "config.ini", relative to the working folder
};

// Registers the kit's resources (icon font, pictures, style sheet). The kit is a static library,
// so its resources only come along when something calls this; the kit's classes do it themselves.
void initKitResources();

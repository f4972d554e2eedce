#include "app/kit/kitdefaults.h"

#include <QDir>
#include <QtGlobal>

QChar KitDefaults::titleIconGlyph(0xF072);
QChar KitDefaults::menuGlyph(0xF0D7);
QChar KitDefaults::minGlyph(0xF068);
QChar KitDefaults::maxGlyph(0xF2D2);
QChar KitDefaults::normalGlyph(0xF2D0);
QChar KitDefaults::closeGlyph(0xF00D);
int KitDefaults::iconFontSize = 9;
int KitDefaults::boxTitleIconSize = 0;
QString KitDefaults::configFile = QStringLiteral("config.ini");

static void initKitResourcesOnce() {
  Q_INIT_RESOURCE(kit);
  Q_INIT_RESOURCE(kitart);
}

void initKitResources() {
  static const bool done = (initKitResourcesOnce(), true);
  (void)done;
}

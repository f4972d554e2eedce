#include "app/resources/resources.h"

#include <QIcon>
#include <QtGlobal>

#include <mutex>

static void registerAll() {
  Q_INIT_RESOURCE(tessaly_app);
  Q_INIT_RESOURCE(tessaly_lang);
}

void initTessalyResources() {
  static std::once_flag once;
  std::call_once(once, registerAll);
}

const QIcon& programIcon() {
  initTessalyResources();
  static const QIcon icon(QStringLiteral(":app.ico"));
  return icon;
}

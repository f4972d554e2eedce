#include "app/dialogs/tipsresources.h"

#include <QtGlobal>

static void registerTips() { Q_INIT_RESOURCE(tips); }

void initTipsResources() {
  static const bool done = (registerTips(), true);
  (void)done;
}

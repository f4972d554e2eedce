#include "app/dialogs/identifytipflow.h"

#include <QThread>

#include "app/dialogs/identifytipsdialog.h"
#include "app/services/controlcenterbo.h"
#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/services/settingsstore.h"

namespace {

QList<AppRecord> currentUserFingerApps(int hand, int finger) {
  const int slot = DbHelper::instance()->currentUser().userIndex;
  return AppHelper::toAppRecords(SettingsStore::instance()->fingerApps(slot, hand, finger));
}

}  // namespace

int IdentifyTipFlow::openingPauseMs(int started) {
  if (started >= 5) return 3000;
  if (started >= 3) return 2000;
  return 1000;
}

void IdentifyTipFlow::onIdentifyResult(int handOrCode, int finger) {
  auto ask = [this](const QString& name) {
    if (request) request(name);
  };
  auto sleep = [this](int ms) {
    if (sleepMs)
      sleepMs(ms);
    else
      QThread::msleep(static_cast<unsigned long>(ms));
  };

  switch (handOrCode) {
    case kIdentifyMatched:
      ask(QStringLiteral("frameIdentify"));
      return;
    case kIdentifyFailed:
      ask(QStringLiteral("frameIdentifyFailed"));
      return;
    case kIdentifyStarts:
      ask(QString());
      return;
    default:
      break;
  }
  if (handOrCode != kLeftHand && handOrCode != kRightHand) return;  // not a hand: nothing to show

  // Written before the request: the queued delivery makes them visible to the tip.
  g_identifiedApps = fingerApps ? fingerApps(handOrCode, finger) : currentUserFingerApps(handOrCode, finger);
  if (!g_identifiedApps.isEmpty()) {
    ask(QStringLiteral("frameOpenApp"));
    const int started =
        startApps ? startApps(handOrCode, finger) : ControlCenterBO::instance()->startApp(handOrCode, finger);
    sleep(openingPauseMs(started));
    ask(QString());
    return;
  }

  g_noAppHand = handOrCode;
  g_noAppFinger = finger;
  g_skipAppAssociate = false;
  ask(QStringLiteral("frameNoApp"));
  for (int i = 0; i < kSkipPollSteps && !g_skipAppAssociate; ++i) sleep(kSkipPollMs);
}

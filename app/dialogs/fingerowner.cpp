#include "app/dialogs/fingerowner.h"

#include "app/services/dbhelper.h"
#include "app/services/fingerprintservice.h"
#include "app/util/systemhelper.h"

FingerOwner fingerOwnerOf(int page) {
  const TemplateLocation loc = FingerPrintService::decodeTemplateId(page);
  FingerOwner owner;
  owner.account = fromAnsi(DbHelper::instance()->userByIndex(loc.userIndex).account);
  owner.fingerName = handDisplayName(QString::number(loc.hand)) + fingerDisplayName(QString::number(loc.finger));
  return owner;
}

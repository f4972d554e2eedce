// The application list's scan as it was before short names were made once per folder listing
// and duplicates found through a hash: kept here only, as the bench's "before".
#pragma once

#include <QList>
#include <QString>

#include "app/services/apphelper.h"

namespace beforescan {

// The old scan of one folder (recursive), appended to apps.
void scanAppFolder(const QString& folder, bool recursive, QList<AppRecord>* apps);

}  // namespace beforescan

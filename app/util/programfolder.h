// The program folder: where the desktop program is installed, holding data/Velorin.db,
// Velorin.ini and Cred/lang/. In order:
//   1. the folder given to setProgramFolder() (tests),
//   2. $TESSALY_PROGRAM_DIR,
//   3. the machine's install folder (HKLM product key "installPath", mapped to a Linux path)
//      when that folder exists,
//   4. the folder of the running executable.
#pragma once

#include <QString>

QString programFolder();
void setProgramFolder(const QString& folder);

// The restore of an earlier installation's data. The installation saves the earlier database,
// settings file and credential-provider language file in a folder and records it in the current
// user's registry value "dataBakPath"; at the next start the user is asked once whether to bring
// them back:
//   <old folder>/Velorin.db  -> <program folder>/data/Velorin.db
//   <old folder>/Velorin.ini -> <program folder>/Velorin.ini
//   <old folder>/lang.ini    -> <program folder>/Cred/lang/lang.ini
// Runs after the settings and the language are loaded and before the database is opened; the
// caller reloads the settings and the language afterwards.
//
// The service shows no window: it asks through the question that the start-up sets
// (setRestoreQuestion; app/main/main.cpp sets askRestoreOldData of app/main/startup.h).
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct RestoredFile {
  QString oldFile;  // Linux paths
  QString target;
  bool copied = false;      // the target now holds the old file's content
  bool oldRemoved = false;  // the old file is gone
  QString error;            // why a file was not restored or not removed; "" when all went well
};

struct RestoreReport {
  bool asked = false;     // there was an old folder and the question was asked
  bool accepted = false;  // the answer was Yes
  QList<RestoredFile> files;
};

// Whether to bring the old data back: true restores, false declines; no answer (the program is
// ending while it asks) restores nothing and keeps the offer. Called at most once per restoreOldData.
using RestoreQuestion = std::function<std::optional<bool>()>;
// Sets the question restoreOldData asks; an empty one clears it.
void setRestoreQuestion(RestoreQuestion ask);

// Asks the question when "dataBakPath" is longer than 2 bytes; on yes copies each old file over
// its target and then removes the old files that were copied. Whatever the answer,
// "dataBakPath" is emptied. With no question set nothing is restored without asking: nothing is
// copied or removed and "dataBakPath" stays, so the program's own start-up still offers it
// (asked is false).
//
// No data is lost on the way: each file is copied to a temporary file beside its target,
// compared byte for byte with the old file and only then renamed over the target, so a failed
// copy (missing old file, unwritable target, short write) leaves the target as it was; an old
// file is removed only after its copy is in place. Every failure is written to the debug log and
// reported in the result.
RestoreReport restoreOldData();

#include "app/services/restoreolddata.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cstdio>
#include <string>
#include <utility>

#include "app/util/programfolder.h"
#include "app/util/systemhelper.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

RestoreQuestion& restoreQuestion() {
  static RestoreQuestion ask;
  return ask;
}

// The old folder as a Linux path: "C:\..." through the drive mapping, a Linux path as it is.
QString oldFolderPath(const std::string& ansi) {
  QString text = fromAnsi(ansi);
  return QString::fromStdString(platform::linuxPath(text.toStdString()));
}

bool sameFile(const QString& a, const QString& b) {
  QFileInfo fa(a), fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

bool sameContent(const QString& a, const QString& b, QString* error) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read back the copy");
    return false;
  }
  if (fa.size() != fb.size()) {
    *error = QStringLiteral("the copy has %1 bytes, the old file %2").arg(fb.size()).arg(fa.size());
    return false;
  }
  while (!fa.atEnd()) {
    if (fa.read(1 << 16) != fb.read(1 << 16)) {
      *error = QStringLiteral("the copy differs from the old file");
      return false;
    }
  }
  return true;
}

// Copies old over target through a verified temporary file beside the target, which gets the
// target's mode (not the old file's) and is synced before it is renamed into place.
bool copyOver(RestoredFile* f, mode_t mode) {
  if (sameFile(f->oldFile, f->target)) return true;  // the old file is the target itself
  QFileInfo old(f->oldFile);
  if (!old.exists()) {
    f->error = QStringLiteral("no old file");
    return false;
  }
  if (!old.isFile()) {
    f->error = QStringLiteral("the old file is not a plain file");
    return false;
  }
  const QString temp = f->target + QStringLiteral(".restoring");
  QFile::remove(temp);
  if (!QFile::copy(f->oldFile, temp)) {
    f->error = QStringLiteral("cannot write %1").arg(temp);
    QFile::remove(temp);
    return false;
  }
  QString why;
  if (!sameContent(f->oldFile, temp, &why)) {
    f->error = why;
    QFile::remove(temp);
    return false;
  }
  if (!platform::settleFile(QFile::encodeName(temp).toStdString(), mode)) {
    f->error = QStringLiteral("cannot sync %1").arg(temp);
    QFile::remove(temp);
    return false;
  }
  // rename(2) replaces the target in one step; QFile::rename would refuse an existing one.
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(f->target).constData()) != 0) {
    f->error = QStringLiteral("cannot replace %1").arg(f->target);
    QFile::remove(temp);
    return false;
  }
  return true;
}

}  // namespace

void setRestoreQuestion(RestoreQuestion ask) { restoreQuestion() = std::move(ask); }

RestoreReport restoreOldData() {
  RestoreReport report;
  SystemHelper* helper = SystemHelper::instance();
  const std::string bak = helper->dataBakPath();
  if (bak.size() <= 2) return report;

  // Without a question (the service used without the program's start-up) the user cannot have
  // agreed: nothing is restored and the offer stays for the next start of the program.
  const RestoreQuestion& ask = restoreQuestion();
  if (!ask) {
    qWarning() << "restore: no question set; the old data is not restored and the offer stays";
    return report;
  }
  report.asked = true;
  const std::optional<bool> answer = ask();
  if (!answer) {
    qWarning() << "restore: the question went unanswered; the old data is not restored and the offer stays";
    return report;
  }
  report.accepted = *answer;
  if (report.accepted) {
    const QString old = oldFolderPath(bak);
    const QString program = programFolder();
    const struct {
      const char* oldName;
      const char* target;
      mode_t mode;
    } rows[] = {{"Velorin.db", "/data/Velorin.db", platform::kModeSharedFile},
                {"Velorin.ini", "/Velorin.ini", platform::kModePublicFile},
                {"lang.ini", "/Cred/lang/lang.ini", platform::kModePublicFile}};
    for (const auto& row : rows) {
      RestoredFile f;
      f.oldFile = old + QLatin1Char('/') + QLatin1String(row.oldName);
      f.target = program + QLatin1String(row.target);
      f.copied = copyOver(&f, row.mode);
      if (!f.copied) qWarning() << "restore: not restored" << f.oldFile << "to" << f.target << ":" << f.error;
      report.files.append(f);
    }
    for (RestoredFile& f : report.files) {
      if (!f.copied || sameFile(f.oldFile, f.target)) continue;
      f.oldRemoved = removeFile(f.oldFile);
      if (!f.oldRemoved) {
        f.error = QStringLiteral("restored, but the old file could not be removed");
        qWarning() << "restore:" << f.oldFile << ":" << f.error;
      }
    }
  }
  helper->clearDataBakPath();
  return report;
}

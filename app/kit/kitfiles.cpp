#include "app/kit/kitfiles.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTextStream>

#include "app/util/programfolder.h"

QString pickOpenFile(const QString& filter, const QString& startDir) {
  return QFileDialog::getOpenFileName(nullptr, QCoreApplication::translate("KitHelpers", "选择文件"), startDir, filter);
}

QStringList pickOpenFiles(const QString& filter, const QString& startDir) {
  return QFileDialog::getOpenFileNames(nullptr, QCoreApplication::translate("KitHelpers", "选择文件"), startDir,
                                       filter);
}

QString pickFolder() {
  return QFileDialog::getExistingDirectory(nullptr, QCoreApplication::translate("KitHelpers", "选择目录"), QString(),
                                           QFileDialog::ShowDirsOnly);
}

QStringList folderEntries(const QString& folder, const QStringList& filters) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QStringList();
  return QDir(folder).entryList(filters, QDir::AllEntries | QDir::NoDotAndDotDot);
}

QStringList pickFolderFiles(const QStringList& filters) { return folderEntries(pickFolder(), filters); }

// ---- files and folders ----

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

bool folderExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

bool copyFileWritable(const QString& source, const QString& target) {
  if (!QFile::copy(source, target)) return false;
  return QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner);
}

void removeFolderTree(const QString& path) {
  QDir dir(path);
  if (path.isEmpty() || !dir.exists()) return;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir() && !entry.isSymLink()) {
      removeFolderTree(entry.absoluteFilePath());
      dir.rmdir(entry.fileName());
    } else {
      QFile::remove(entry.absoluteFilePath());
    }
  }
}

QString programBaseName() {
  QString name = QCoreApplication::applicationFilePath();
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  const int dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

void makeFolder(const QString& name) {
  QString path = name;
  if (!name.startsWith(QLatin1Char('/')) && !name.contains(QLatin1String(":/")))
    path = QStringLiteral("%1/%2").arg(programFolder(), name);
  QDir().mkpath(path);
}

void appendRunLog(const QString& info, const QString& folder) {
  const QString file = QStringLiteral("%1/%2/%3_runinfo_%4.txt")
                           .arg(programFolder(), folder, programBaseName())
                           .arg(QDate::currentDate().year());
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
  QTextStream out(&f);
  out.setCodec("UTF-8");
  out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << info << "\n";
}

// The kit's file pickers, file and folder helpers and the run log below the program folder.
#pragma once

#include <QString>
#include <QStringList>

// File pickers (system dialogs without parent); empty results when cancelled.
QString pickOpenFile(const QString& filter, const QString& startDir);
QStringList pickOpenFiles(const QString& filter, const QString& startDir);
QString pickFolder();
QStringList pickFolderFiles(const QStringList& filters);
// The names of the entries of folder that match the filters; empty when the folder is missing.
QStringList folderEntries(const QString& folder, const QStringList& filters);

// Files and folders.
QString fileNameOf(const QString& path);
bool folderExists(const QString& path);
bool fileExists(const QString& path);
// Copies source to target and makes the copy writable by its owner. False when the copy or the
// permission change failed; an existing target is not replaced.
bool copyFileWritable(const QString& source, const QString& target);
// Empties the folder (files and, depth first, sub-folders); the folder itself stays. Links are
// removed as links, never followed.
void removeFolderTree(const QString& path);
QString programBaseName();
// A relative name is taken below the program folder (programFolder(), app/util/programfolder.h).
void makeFolder(const QString& name);
void appendRunLog(const QString& info, const QString& folder);

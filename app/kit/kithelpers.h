// The kit's free helpers: message and input boxes, file pickers, file and folder helpers, text
// and byte conversions, check sums, the navigation-bar style sheet and the kit's own settings file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTime>

#include "app/kit/kitwidget.h"

class QObject;
class QWidget;

// Message and input boxes (see kitmessagebox.h, kitinputbox.h).
void showInfoBox(const QString& info, int closeSec = 0);    // information, non-modal
void execInfoBox(const QString& info, int closeSec = 0);    // information, modal
void showErrorBox(const QString& info, int closeSec = 0);   // error, non-modal
int execQuestionBox(const QString& info);                   // 16384 yes, 65536 no
// A fresh input box; *ok (when given) tells whether it was confirmed with "确定".
QString execInputBox(const QString& title, bool* ok = nullptr, int type = 0, int closeSec = 0,
                     const QString& defaultValue = QString(), bool pwd = false);

// Texts set from code that follow a language change (a form's retranslateUi only knows its own):
// setTranslatedText sets the object's "text" to the translation of source in context and keeps
// both on the object; retranslateText sets the text again in the current language (nothing when
// none was kept); clearTranslatedText empties the text and forgets it. source is a literal marked
// for lupdate with QT_TRANSLATE_NOOP(context, source).
void setTranslatedText(QObject* object, const char* context, const char* source);
void retranslateText(QObject* object);
void clearTranslatedText(QObject* object);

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
int availableWidth();
int availableHeight();
void centreOnDesktop(QWidget* widget);
QString programBaseName();
// A relative name is taken below the program folder (programFolder(), app/util/programfolder.h).
void makeFolder(const QString& name);
void appendRunLog(const QString& info, const QString& folder);

// Style helpers: the kit applies none of these style sheets itself.
QString styleByNumber(KitWidget::Style style);   // the style sheet path of the style
void styleByFile(const QString& qssFile);
void styleByFile(const QString& qssFile, const QString& paletteColor, const QString& textColor);
void qssColors(const QString& qss, QString& textColor, QString& panelColor, QString& borderColor,
               QString& normalColorStart, QString& normalColorEnd, QString& darkColorStart,
               QString& darkColorEnd, QString& highColor);
QString navStyleSheet(const QString& type, int borderWidth, const QString& borderColor,
                      const QString& normalBgColor, const QString& darkBgColor,
                      const QString& normalTextColor, const QString& darkTextColor);
void setNavStyle(QWidget* widget, const QString& type, int borderWidth, const QString& borderColor,
                 const QString& normalBgColor, const QString& darkBgColor, const QString& normalTextColor,
                 const QString& darkTextColor);

// Application set-up.
bool installTranslation(const QString& qmFile);
void useUtf8Locale();
// Waits ms milliseconds by the time of day, in slices of at most 100 ms: on the GUI thread each
// slice is an event loop ended by a timer (events are processed, no core is spun), on any other
// thread a sleep. A wait whose end would fall after midnight ends at once.
void waitMs(int ms);
// The same with another clock (tests).
void waitMsWithClock(int ms, QTime (*now)());
// Sets the computer's date and time from decimal texts; false for a text that is no valid
// number or date, or when the system refuses.
bool setSystemClock(const QString& year, const QString& month, const QString& day, const QString& hour,
                    const QString& minute, const QString& second);
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run: on writes name = path, off name = "".
bool setHklmAutoRun(const QString& name, const QString& path, bool on);

// Text checks.
bool looksLikeIPv4(const QString& text);
bool looksLikeMac(const QString& text);
bool looksLikeMobile(const QString& text);
bool looksLikeEmail(const QString& text);

// Numbers and bytes.
int hexTextToInt(const QString& text);
int decimalTextToInt(const QString& text);
int binaryTextToInt(const QString& text);
QString hexTextToBin8(const QString& text);
QString intToBin8(int value);
QString intToBin16(int value);
QString intToHex2(int value);
QByteArray intToBytes4(int value);
int bytes4ToInt(const QByteArray& bytes);     // 0 for fewer than 4 bytes
QByteArray ushortToBytes2(int value);
int bytes2ToUShort(const QByteArray& bytes);  // 0 for fewer than 2 bytes
QString xorText(const QString& text, int key);
uchar xorCheck(const QByteArray& data);
uchar sumCheck(const QByteArray& data);
QString bytesToAsciiText(const QByteArray& data);
QByteArray asciiTextToBytes(const QString& text);
QByteArray hexTextToBytes(const QString& text);
int hexDigitValue(char c);   // 0..15, or 16 for any other character
QString bytesToHexText(const QByteArray& data);

// Network stubs: nothing is probed.
bool hostAnswers(const QString& host, int port, int timeout);
bool internetReachable();
// The part after "=" of the fourth "<br/>" piece of the page (blanks and line breaks removed);
// empty when the page has fewer pieces or that piece has no "=".
QString extractNetAddress(const QString& page);
QString emptyText();

// The kit's own settings file (KitDefaults::configFile), group "BaseConfig".
void readKitConfig();
void writeKitConfig();
void newKitConfig();
bool checkKitConfig();

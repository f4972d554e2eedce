#include "app/kit/kithelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTextCodec>
#include <QTextStream>
#include <QTranslator>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "app/kit/kitdefaults.h"
#include "app/kit/kitinputbox.h"
#include "app/kit/kitmessagebox.h"
#include "app/util/programfolder.h"
#include "platform/registry.h"

// ---- message and input boxes ----

void showInfoBox(const QString& info, int closeSec) {
  KitMessageBox* box = KitMessageBox::instance();
  box->setMessage(info, 0, closeSec);
  box->show();
}

void execInfoBox(const QString& info, int closeSec) {
  KitMessageBox* box = KitMessageBox::instance();
  box->setMessage(info, 0, closeSec);
  box->exec();
}

void showErrorBox(const QString& info, int closeSec) {
  KitMessageBox* box = KitMessageBox::instance();
  box->setMessage(info, 2, closeSec);
  box->show();
}

int execQuestionBox(const QString& info) {
  KitMessageBox box;
  box.setMessage(info, 1, 0);
  return box.exec();
}

QString execInputBox(const QString& title, bool* ok, int type, int closeSec, const QString& defaultValue,
                     bool pwd) {
  KitInputBox box;
  box.setParameter(title, type, closeSec, defaultValue, pwd);
  const int result = box.exec();
  if (ok) *ok = (result == KitInputBox::Confirmed);
  return box.value();
}

// ---- pickers ----

QString pickOpenFile(const QString& filter, const QString& startDir) {
  return QFileDialog::getOpenFileName(nullptr, QCoreApplication::translate("KitHelpers", "选择文件"), startDir,
                                      filter);
}

QStringList pickOpenFiles(const QString& filter, const QString& startDir) {
  return QFileDialog::getOpenFileNames(nullptr, QCoreApplication::translate("KitHelpers", "选择文件"), startDir,
                                       filter);
}

QString pickFolder() {
  return QFileDialog::getExistingDirectory(nullptr, QCoreApplication::translate("KitHelpers", "选择目录"),
                                           QString(), QFileDialog::ShowDirsOnly);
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

static QRect availableArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

int availableWidth() { return availableArea().width(); }

int availableHeight() { return availableArea().height(); }

void centreOnDesktop(QWidget* widget) {
  const QRect area = availableArea();
  widget->move(area.x() + (area.width() - widget->width()) / 2, area.y() + (area.height() - widget->height()) / 2);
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

// ---- styles ----

QString styleByNumber(KitWidget::Style style) {
  static const char* const paths[] = {
      ":/qss/silvery.css",   ":/qss/blue.css",      ":/qss/lightblue.css", ":/qss/darkblue.css",
      ":/qss/gray.css",      ":/qss/lightgray.css", ":/qss/darkgray.css",  ":/qss/black.css",
      ":/qss/lightblack.css", ":/qss/darkblack.css", ":/qss/psblack.css",  ":/qss/flatblack.css",
      ":/qss/flatwhite.css"};
  const int i = static_cast<int>(style);
  if (i < 0 || i >= static_cast<int>(sizeof paths / sizeof paths[0])) return QStringLiteral(":/qss/blue.css");
  return QString::fromLatin1(paths[i]);
}

void styleByFile(const QString&) {}

void styleByFile(const QString&, const QString&, const QString&) {}

void qssColors(const QString& qss, QString& textColor, QString& panelColor, QString& borderColor,
               QString& normalColorStart, QString& normalColorEnd, QString& darkColorStart,
               QString& darkColorEnd, QString& highColor) {
  struct Key {
    const char* name;
    QString* out;
  } keys[] = {{"TextColor:", &textColor},         {"PanelColor:", &panelColor},
              {"BorderColor:", &borderColor},     {"NormalColorStart:", &normalColorStart},
              {"NormalColorEnd:", &normalColorEnd}, {"DarkColorStart:", &darkColorStart},
              {"DarkColorEnd:", &darkColorEnd},   {"HighColor:", &highColor}};
  for (const Key& key : keys) {
    const QString name = QString::fromLatin1(key.name);
    const int at = qss.indexOf(name);
    if (at >= 0) *key.out = qss.mid(at + name.size(), 7);
  }
}

QString navStyleSheet(const QString& type, int borderWidth, const QString& borderColor,
                      const QString& normalBgColor, const QString& darkBgColor, const QString& normalTextColor,
                      const QString& darkTextColor) {
  const QString b = QString::number(borderWidth);
  const QString p = QString::number(borderWidth * 2);
  QString side;
  if (type == QLatin1String("top"))
    side = QStringLiteral("border-width:%1px 0px 0px 0px;padding:%1px %2px %2px %2px;").arg(b, p);
  else if (type == QLatin1String("right"))
    side = QStringLiteral("border-width:0px %1px 0px 0px;padding:%2px %1px %2px %2px;").arg(b, p);
  else if (type == QLatin1String("bottom"))
    side = QStringLiteral("border-width:0px 0px %1px 0px;padding:%2px %2px %1px %2px;").arg(b, p);
  else if (type == QLatin1String("left"))
    side = QStringLiteral("border-width:0px 0px 0px %1px;padding:%2px %2px %2px %1px;").arg(b, p);
  QString qss;
  qss += QStringLiteral("QWidget[flag=\"%1\"] QAbstractButton{border-style:none;border-radius:0px;padding:5px;"
                        "color:%2;background:%3;}")
             .arg(type, normalTextColor, normalBgColor);
  qss += QStringLiteral("QWidget[flag=\"%1\"] QAbstractButton:hover,QWidget[flag=\"%1\"] QAbstractButton:pressed,"
                        "QWidget[flag=\"%1\"] QAbstractButton:checked{border-style:solid;%2border-color:%3;"
                        "color:%4;background:%5;}")
             .arg(type, side, borderColor, darkTextColor, darkBgColor);
  return qss;
}

void setNavStyle(QWidget* widget, const QString& type, int borderWidth, const QString& borderColor,
                 const QString& normalBgColor, const QString& darkBgColor, const QString& normalTextColor,
                 const QString& darkTextColor) {
  widget->setStyleSheet(navStyleSheet(type, borderWidth, borderColor, normalBgColor, darkBgColor,
                                      normalTextColor, darkTextColor));
}

// ---- application set-up ----

bool installTranslation(const QString& qmFile) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(qmFile)) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

void useUtf8Locale() { QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8")); }

static QTime timeOfDay() { return QTime::currentTime(); }

// One slice of a wait: on the GUI thread an event loop that a timer ends (the windows stay
// responsive and the thread sleeps in the dispatcher); on any other thread a plain sleep.
static void waitSlice(int ms) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // A loop does not start once the application is quitting: the slice is then slept.
    if (loop.exec(QEventLoop::AllEvents) == -1) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void waitMsWithClock(int ms, QTime (*now)()) {
  const QTime end = now().addMSecs(ms);
  for (QTime t = now(); t < end; t = now()) waitSlice(std::max(1, std::min(100, t.msecsTo(end))));
}

void waitMs(int ms) { waitMsWithClock(ms, timeOfDay); }

static bool decimalField(const QString& text, int low, int high, int* value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  if (!ok || v < low || v > high) return false;
  *value = v;
  return true;
}

bool setSystemClock(const QString& year, const QString& month, const QString& day, const QString& hour,
                    const QString& minute, const QString& second) {
  // The values are parsed as numbers and handed to the system clock directly: no command runs.
  int y, mo, d, h, mi, s;
  if (!decimalField(year, 1970, 9999, &y) || !decimalField(month, 1, 12, &mo) || !decimalField(day, 1, 31, &d) ||
      !decimalField(hour, 0, 23, &h) || !decimalField(minute, 0, 59, &mi) || !decimalField(second, 0, 59, &s))
    return false;
  const QDateTime when(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
  if (!when.isValid()) return false;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(when.toSecsSinceEpoch());
  return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

bool setHklmAutoRun(const QString& name, const QString& path, bool on) {
  platform::RegistryHive hive = platform::RegistryHive::localMachine();
  return hive.writeString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", name.toStdString(),
                          on ? path.toStdString() : std::string());
}

// ---- text checks ----

static bool wholeMatch(const QString& pattern, const QString& text) {
  const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
  return re.match(text).hasMatch();
}

bool looksLikeIPv4(const QString& text) {
  return wholeMatch(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"), text);
}

bool looksLikeMac(const QString& text) { return wholeMatch(QStringLiteral("^[A-F0-9]{2}(-[A-F0-9]{2}){5}$"), text); }

bool looksLikeMobile(const QString& text) {
  if (text.size() != 11) return false;
  for (const char* prefix : {"13", "14", "15", "18"})
    if (text.startsWith(QLatin1String(prefix))) return true;
  return false;
}

bool looksLikeEmail(const QString& text) {
  return text.contains(QLatin1Char('@')) && text.contains(QLatin1String(".com"));
}

// ---- numbers and bytes ----

int hexTextToInt(const QString& text) { return text.toInt(nullptr, 16); }

int decimalTextToInt(const QString& text) { return text.toInt(nullptr, 10); }

int binaryTextToInt(const QString& text) { return text.toInt(nullptr, 2); }

QString hexTextToBin8(const QString& text) { return intToBin8(hexTextToInt(text) & 0xFF); }

QString intToBin8(int value) { return QString::number(value, 2).rightJustified(8, QLatin1Char('0')); }

QString intToBin16(int value) { return QString::number(value, 2).rightJustified(16, QLatin1Char('0')); }

QString intToHex2(int value) { return QString::number(value, 16).rightJustified(2, QLatin1Char('0')); }

QByteArray intToBytes4(int value) {
  const auto v = static_cast<quint32>(value);
  QByteArray out(4, 0);
  out[0] = static_cast<char>((v >> 24) & 0xFF);
  out[1] = static_cast<char>((v >> 16) & 0xFF);
  out[2] = static_cast<char>((v >> 8) & 0xFF);
  out[3] = static_cast<char>(v & 0xFF);
  return out;
}

int bytes4ToInt(const QByteArray& bytes) {
  if (bytes.size() < 4) return 0;
  quint32 v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uchar>(bytes.at(i));
  return static_cast<int>(v);
}

QByteArray ushortToBytes2(int value) {
  QByteArray out(2, 0);
  out[0] = static_cast<char>((value >> 8) & 0xFF);
  out[1] = static_cast<char>(value & 0xFF);
  return out;
}

int bytes2ToUShort(const QByteArray& bytes) {
  if (bytes.size() < 2) return 0;
  return (static_cast<uchar>(bytes.at(0)) << 8) | static_cast<uchar>(bytes.at(1));
}

QString xorText(const QString& text, int key) {
  QByteArray bytes = text.toLatin1();
  const char k = static_cast<char>(key & 0xFF);
  for (char& c : bytes) c = static_cast<char>(c ^ k);
  return QString::fromLatin1(bytes);
}

uchar xorCheck(const QByteArray& data) {
  uchar x = 0;
  for (char c : data) x ^= static_cast<uchar>(c);
  return x;
}

uchar sumCheck(const QByteArray& data) {
  unsigned sum = 0;
  for (char c : data) sum += static_cast<uchar>(c);
  return static_cast<uchar>(sum & 0xFF);
}

static const char* const kControlNames[32] = {
    "\\NUL", "\\SOH", "\\STX", "\\ETX", "\\EOT", "\\ENQ", "\\ACK", "\\BEL", "\\BS",  "\\HT",  "\\LF",
    "\\VT",  "\\FF",  "\\CR",  "\\SO",  "\\SI",  "\\DLE", "\\DC1", "\\DC2", "\\DC3", "\\DC4", "\\NAK",
    "\\SYN", "\\ETB", "\\CAN", "\\EM",  "\\SUB", "\\ESC", "\\FS",  "\\GS",  "\\RS",  "\\US"};

QString bytesToAsciiText(const QByteArray& data) {
  QString out;
  for (char ch : data) {
    const int b = static_cast<uchar>(ch);
    if (b < 32)
      out += QLatin1String(kControlNames[b]);
    else if (b == 127)
      out += QLatin1String("\\x7F");
    else if (b == 92)
      out += QLatin1String("\\x5C");
    else if (b > 32 && b < 127)
      out += QLatin1Char(static_cast<char>(b));
    else
      out += QStringLiteral("\\x%1").arg(intToHex2(b));
  }
  return out.trimmed();
}

QByteArray asciiTextToBytes(const QString& text) {
  QByteArray out;
  const QByteArray in = text.toLatin1();
  int i = 0;
  while (i < in.size()) {
    if (in.at(i) == '\\') {
      // "\x" and two hex digits.
      if (i + 3 < in.size() && (in.at(i + 1) == 'x' || in.at(i + 1) == 'X') &&
          hexDigitValue(in.at(i + 2)) < 16 && hexDigitValue(in.at(i + 3)) < 16) {
        out += static_cast<char>(hexDigitValue(in.at(i + 2)) * 16 + hexDigitValue(in.at(i + 3)));
        i += 4;
        continue;
      }
      // The longest control name that stands here ("\SOH" before "\SO").
      int best = -1, bestLen = 0;
      for (int b = 0; b < 32; ++b) {
        const int len = static_cast<int>(qstrlen(kControlNames[b]));
        if (len > bestLen && in.mid(i, len) == kControlNames[b]) {
          best = b;
          bestLen = len;
        }
      }
      if (best >= 0) {
        out += static_cast<char>(best);
        i += bestLen;
        continue;
      }
    }
    out += in.at(i);
    ++i;
  }
  return out;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 16;
}

QByteArray hexTextToBytes(const QString& text) {
  QByteArray out;
  const QByteArray in = text.toLatin1();
  int i = 0;
  while (i < in.size()) {
    if (in.at(i) == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= in.size()) break;
    const int hi = hexDigitValue(in.at(i));
    const int lo = hexDigitValue(in.at(i + 1));
    if (hi == 16 || lo == 16) break;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

QString bytesToHexText(const QByteArray& data) {
  QStringList parts;
  for (char c : data) parts << QStringLiteral("%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0')).toUpper();
  return parts.join(QLatin1Char(' '));
}

// ---- network stubs ----

bool hostAnswers(const QString&, int, int) { return false; }

bool internetReachable() { return hostAnswers(QStringLiteral("www.baidu.com"), 80, 1000); }

QString extractNetAddress(const QString& page) {
  QString text = page;
  text.remove(QLatin1Char(' ')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
  const QStringList parts = text.split(QStringLiteral("<br/>"));
  if (parts.size() < 4) return QString();
  const QStringList kv = parts.at(3).split(QLatin1Char('='));
  if (kv.size() < 2) return QString();
  return kv.at(1);
}

QString emptyText() { return QString(); }

// ---- the kit's own settings file ----

void writeKitConfig() {
  QSettings set(KitDefaults::configFile, QSettings::IniFormat);
  set.beginGroup(QStringLiteral("BaseConfig"));
  set.endGroup();
}

void newKitConfig() { writeKitConfig(); }

bool checkKitConfig() {
  QFile file(KitDefaults::configFile);
  if (file.size() == 0 || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    newKitConfig();
    return false;
  }
  while (!file.atEnd()) {
    QString line = QString::fromUtf8(file.readLine());
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const QStringList parts = line.split(QLatin1Char('='));
    if (parts.size() == 2 && parts.at(1).isEmpty()) {
      file.close();
      newKitConfig();
      return false;
    }
  }
  return true;
}

void readKitConfig() {
  if (!checkKitConfig()) return;
  QSettings set(KitDefaults::configFile, QSettings::IniFormat);
  set.beginGroup(QStringLiteral("BaseConfig"));
  set.endGroup();
}

namespace {
const char kTrContext[] = "tessalyTrContext";
const char kTrSource[] = "tessalyTrSource";
}  // namespace

void setTranslatedText(QObject* object, const char* context, const char* source) {
  if (!object) return;
  object->setProperty(kTrContext, QByteArray(context));
  object->setProperty(kTrSource, QByteArray(source));
  object->setProperty("text", QCoreApplication::translate(context, source));
}

void retranslateText(QObject* object) {
  if (!object) return;
  const QByteArray context = object->property(kTrContext).toByteArray();
  const QByteArray source = object->property(kTrSource).toByteArray();
  if (source.isEmpty()) return;
  object->setProperty("text", QCoreApplication::translate(context.constData(), source.constData()));
}

void clearTranslatedText(QObject* object) {
  if (!object) return;
  object->setProperty(kTrContext, QVariant());
  object->setProperty(kTrSource, QVariant());
  object->setProperty("text", QString());
}

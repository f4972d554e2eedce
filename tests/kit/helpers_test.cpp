// The kit's free helpers: conversions, check sums, text checks, style sheets, files and folders,
// the waits, the registry autorun value and the kit's own settings file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/kit/kitdefaults.h"
#include "app/kit/kitfiles.h"
#include "app/kit/kitsettings.h"
#include "app/kit/kitstyle.h"
#include "app/kit/kitsystem.h"
#include "app/kit/kittext.h"
#include "app/util/programfolder.h"
#include "platform/registry.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/qt_modal.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

TEST(KitHelpers, TextChecks) {
  struct Case {
    const char* text;
    bool ipv4, mac, mobile, email;
  } cases[] = {
      {"192.168.1.1", true, false, false, false},
      {"255.255.255.255", true, false, false, false},
      {"256.1.1.1", false, false, false, false},
      {"1.2.3", false, false, false, false},
      {" 1.2.3.4", false, false, false, false},
      {"00-1A-2B-3C-4D-5E", false, true, false, false},
      {"00-1a-2b-3c-4d-5e", false, false, false, false},
      {"00:1A:2B:3C:4D:5E", false, false, false, false},
      {"13812345678", false, false, true, false},
      {"18012345678", false, false, true, false},
      {"12812345678", false, false, false, false},
      {"1381234567", false, false, false, false},
      {"a@b.com", false, false, false, true},
      {"a@b.org", false, false, false, false},
      {"ab.com", false, false, false, false},
  };
  for (const Case& c : cases) {
    const QString t = QString::fromLatin1(c.text);
    EXPECT_EQ(looksLikeIPv4(t), c.ipv4) << c.text;
    EXPECT_EQ(looksLikeMac(t), c.mac) << c.text;
    EXPECT_EQ(looksLikeMobile(t), c.mobile) << c.text;
    EXPECT_EQ(looksLikeEmail(t), c.email) << c.text;
  }
}

TEST(KitHelpers, NumberTexts) {
  EXPECT_EQ(hexTextToInt("ff"), 255);
  EXPECT_EQ(hexTextToInt("1A2"), 0x1A2);
  EXPECT_EQ(decimalTextToInt("-42"), -42);
  EXPECT_EQ(binaryTextToInt("1011"), 11);
  EXPECT_EQ(hexTextToInt("zz"), 0);
  EXPECT_EQ(hexTextToBin8("1A5"), QString("10100101"));  // low byte only
  EXPECT_EQ(hexTextToBin8("3"), QString("00000011"));
  EXPECT_EQ(intToBin8(5), QString("00000101"));
  EXPECT_EQ(intToBin8(0x1FF), QString("111111111"));  // longer stays whole
  EXPECT_EQ(intToBin16(5), QString("0000000000000101"));
  EXPECT_EQ(intToHex2(7), QString("07"));
  EXPECT_EQ(intToHex2(0xab), QString("ab"));
  EXPECT_EQ(intToHex2(0x1ab), QString("1ab"));
}

TEST(KitHelpers, BytesOfIntegers) {
  EXPECT_EQ(intToBytes4(0x01020304), QByteArray::fromHex("01020304"));
  EXPECT_EQ(bytes4ToInt(QByteArray::fromHex("01020304")), 0x01020304);
  EXPECT_EQ(bytes4ToInt(intToBytes4(-2)), -2);
  EXPECT_EQ(bytes4ToInt(QByteArray::fromHex("0102")), 0);  // too short: no read past the end
  EXPECT_EQ(ushortToBytes2(0xBEEF), QByteArray::fromHex("beef"));
  EXPECT_EQ(bytes2ToUShort(QByteArray::fromHex("beef")), 0xBEEF);
  EXPECT_EQ(bytes2ToUShort(QByteArray::fromHex("be")), 0);
}

TEST(KitHelpers, ChecksAndXor) {
  const QByteArray data = QByteArray::fromHex("0102F0FF");
  EXPECT_EQ(xorCheck(data), 0x01 ^ 0x02 ^ 0xF0 ^ 0xFF);
  EXPECT_EQ(sumCheck(data), (0x01 + 0x02 + 0xF0 + 0xFF) & 0xFF);
  EXPECT_EQ(xorCheck(QByteArray()), 0);
  EXPECT_EQ(sumCheck(QByteArray()), 0);
  const QString text = "Hello";
  const QString once = xorText(text, 0x100 + 0x55);  // only the low byte of the key counts
  EXPECT_EQ(once, xorText(text, 0x55));
  EXPECT_NE(once, text);
  EXPECT_EQ(xorText(once, 0x55), text);
}

TEST(KitHelpers, HexTextToBytes) {
  struct Case {
    const char* text;
    QByteArray bytes;
  } cases[] = {
      {"0A 1B", QByteArray::fromHex("0a1b")},
      {"0a1b", QByteArray::fromHex("0a1b")},
      {"  ff  00 ", QByteArray::fromHex("ff00")},
      {"0G", QByteArray()},
      {"0A 1", QByteArray::fromHex("0a")},      // a lone digit at the end is dropped
      {"0A ZZ 1B", QByteArray::fromHex("0a")},  // stops at the first non-hex digit
      {"", QByteArray()},
  };
  for (const Case& c : cases) EXPECT_EQ(hexTextToBytes(c.text), c.bytes) << c.text;
  EXPECT_EQ(hexDigitValue('7'), 7);
  EXPECT_EQ(hexDigitValue('c'), 12);
  EXPECT_EQ(hexDigitValue('F'), 15);
  EXPECT_EQ(hexDigitValue('g'), 16);
  EXPECT_EQ(bytesToHexText(QByteArray::fromHex("0a1bff")), QString("0A 1B FF"));
  EXPECT_EQ(bytesToHexText(QByteArray()), QString());
}

TEST(KitHelpers, AsciiTextOfBytes) {
  QByteArray data;
  data += '\0';
  data += "AB";
  data += char(0x0D);
  data += char(0x0A);
  data += ' ';
  data += '\\';
  data += char(0x7F);
  data += char(0xC8);
  data += char(0x0E);  // \SO followed by a letter that makes no longer name
  data += 'I';
  const QString text = bytesToAsciiText(data);
  EXPECT_EQ(text, QString("\\NULAB\\CR\\LF\\x20\\x5C\\x7F\\xc8\\SOI"));
  EXPECT_EQ(asciiTextToBytes(text), data);

  // Every byte value goes there and back.
  QByteArray all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(asciiTextToBytes(bytesToAsciiText(all)), all);
  // The longest name wins: "\SOH" is byte 1, not \SO and "H".
  EXPECT_EQ(asciiTextToBytes("\\SOH\\US\\x41z"), QByteArray::fromHex("011f417a"));
  EXPECT_EQ(asciiTextToBytes("a\\b"), QByteArray("a\\b"));  // no name: kept as typed
}

TEST(KitHelpers, NetworkStubsAndAddressExtraction) {
  EXPECT_FALSE(hostAnswers("127.0.0.1", 80, 10));
  EXPECT_FALSE(internetReachable());
  EXPECT_EQ(extractNetAddress("a<br/>b<br/>c<br/>ip = 1.2.3.4\r\n<br/>e"), QString("1.2.3.4"));
  EXPECT_EQ(extractNetAddress("a<br/>b"), QString());
  EXPECT_EQ(extractNetAddress("a<br/>b<br/>c<br/>noequals"), QString());
  EXPECT_EQ(emptyText(), QString());
}

TEST(KitHelpers, NavStyleSheetSides) {
  struct Case {
    const char* type;
    const char* side;
  } cases[] = {
      {"top", "border-width:3px 0px 0px 0px;padding:3px 6px 6px 6px;"},
      {"right", "border-width:0px 3px 0px 0px;padding:6px 3px 6px 6px;"},
      {"bottom", "border-width:0px 0px 3px 0px;padding:6px 6px 3px 6px;"},
      {"left", "border-width:0px 0px 0px 3px;padding:6px 6px 6px 3px;"},
      {"middle", ""},
  };
  for (const Case& c : cases) {
    const QString qss = navStyleSheet(c.type, 3, "#111111", "#222222", "#333333", "#444444", "#555555");
    const QString expected =
        QString(
            "QWidget[flag=\"%1\"] QAbstractButton{border-style:none;border-radius:0px;padding:5px;"
            "color:#444444;background:#222222;}"
            "QWidget[flag=\"%1\"] QAbstractButton:hover,QWidget[flag=\"%1\"] QAbstractButton:pressed,"
            "QWidget[flag=\"%1\"] QAbstractButton:checked{border-style:solid;%2border-color:#111111;"
            "color:#555555;background:#333333;}")
            .arg(c.type, c.side);
    EXPECT_EQ(qss, expected) << c.type;
  }
  QWidget w;
  setNavStyle(&w, "left", 2, "#1", "#2", "#3", "#4", "#5");
  EXPECT_EQ(w.styleSheet(), navStyleSheet("left", 2, "#1", "#2", "#3", "#4", "#5"));
}

TEST(KitHelpers, QssColorsAndStyles) {
  QString t = "x", p = "x", b = "x", ns = "x", ne = "x", ds = "x", de = "x", h = "x";
  qssColors("/*TextColor:#010203*/ PanelColor:#AABBCC;HighColor:#123456", t, p, b, ns, ne, ds, de, h);
  EXPECT_EQ(t, QString("#010203"));
  EXPECT_EQ(p, QString("#AABBCC"));
  EXPECT_EQ(h, QString("#123456"));
  EXPECT_EQ(b, QString("x"));  // missing keys keep their values
  EXPECT_EQ(de, QString("x"));

  EXPECT_EQ(styleByNumber(KitWidget::Style_Silvery), QString(":/qss/silvery.css"));
  EXPECT_EQ(styleByNumber(KitWidget::Style_PSBlack), QString(":/qss/psblack.css"));
  EXPECT_EQ(styleByNumber(KitWidget::Style_FlatWhite), QString(":/qss/flatwhite.css"));
  for (int outside : {40, 13, -1})
    EXPECT_EQ(styleByNumber(static_cast<KitWidget::Style>(outside)), QString(":/qss/blue.css")) << outside;
}

TEST(KitHelpers, CopyFileWritable) {
  testsupport::TempDir dir;
  const QString src = q(dir.path("src.txt"));
  const QString dst = q(dir.path("dst.txt"));
  writeFile(src, "content");
  QFile::setPermissions(src, QFile::ReadOwner);  // a read-only original
  ASSERT_TRUE(copyFileWritable(src, dst));
  const QFile::Permissions perms = QFile::permissions(dst);
  EXPECT_TRUE(perms & QFile::WriteOwner);
  EXPECT_TRUE(perms & QFile::ReadOwner);  // the copy stays readable
  QFile f(dst);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("content"));
  f.close();

  // An existing target is not replaced, and that is reported.
  writeFile(q(dir.path("other.txt")), "other");
  EXPECT_FALSE(copyFileWritable(src, q(dir.path("other.txt"))));
  QFile o(q(dir.path("other.txt")));
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  EXPECT_EQ(o.readAll(), QByteArray("other"));
  EXPECT_FALSE(copyFileWritable(q(dir.path("missing.txt")), q(dir.path("x.txt"))));
}

TEST(KitHelpers, RemoveFolderTreeEmptiesButKeepsFolderAndFollowsNoLink) {
  testsupport::TempDir dir;
  const QString root = q(dir.path("root"));
  const QString outside = q(dir.path("outside"));
  ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
  ASSERT_TRUE(QDir().mkpath(outside));
  writeFile(root + "/top.txt", "1");
  writeFile(root + "/.hidden", "1");
  writeFile(root + "/a/mid.txt", "1");
  writeFile(root + "/a/b/deep.txt", "1");
  writeFile(outside + "/keep.txt", "1");
  ASSERT_EQ(symlink(outside.toLocal8Bit().constData(), (root + "/link").toLocal8Bit().constData()), 0);

  removeFolderTree(root);
  EXPECT_TRUE(QFileInfo(root).isDir());
  EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
  removeFolderTree(q(dir.path("nothing-here")));  // a missing folder is left alone
}

TEST(KitHelpers, FilesAndFolders) {
  testsupport::TempDir dir;
  writeFile(q(dir.path("a.exe")), "x");
  writeFile(q(dir.path("b.txt")), "x");
  EXPECT_TRUE(fileExists(q(dir.path("a.exe"))));
  EXPECT_FALSE(fileExists(q(dir.dir())));
  EXPECT_FALSE(fileExists(QString()));
  EXPECT_TRUE(folderExists(q(dir.dir())));
  EXPECT_FALSE(folderExists(q(dir.path("a.exe"))));
  EXPECT_FALSE(folderExists(QString()));
  EXPECT_EQ(fileNameOf("/x/y/z.ini"), QString("z.ini"));
  EXPECT_EQ(folderEntries(q(dir.dir()), {"*.exe"}), QStringList{"a.exe"});
  EXPECT_TRUE(folderEntries(q(dir.path("missing")), {"*"}).isEmpty());
  EXPECT_TRUE(folderEntries(QString(), {"*"}).isEmpty());
}

TEST(KitHelpers, MakeFolderAndRunLogBelowTheProgramFolder) {
  testsupport::TempDir dir;
  setProgramFolder(q(dir.dir()));
  makeFolder("log/sub");
  EXPECT_TRUE(QFileInfo(q(dir.path("log/sub"))).isDir());
  makeFolder(q(dir.path("abs/x")));  // an absolute name is used as it stands
  EXPECT_TRUE(QFileInfo(q(dir.path("abs/x"))).isDir());

  appendRunLog("first", "log");
  appendRunLog("second", "log");
  const QString file =
      QString("%1/log/%2_runinfo_%3.txt").arg(q(dir.dir()), programBaseName()).arg(QDate::currentDate().year());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith("first"));
  EXPECT_EQ(lines[0].size(), 19 + 5);  // "yyyy-MM-dd HH:mm:ss" then the text
  EXPECT_TRUE(lines[1].endsWith("second"));
  EXPECT_EQ(programBaseName(), QString("kit_helpers_test"));
}

TEST(KitHelpers, KitConfigCheck) {
  testsupport::TempDir dir;
  KitDefaults::configFile = q(dir.path("config.ini"));
  EXPECT_FALSE(checkKitConfig());  // missing: made anew
  writeFile(KitDefaults::configFile, "[BaseConfig]\r\nkey=value\r\n");
  EXPECT_TRUE(checkKitConfig());
  writeFile(KitDefaults::configFile, "[BaseConfig]\nkey=\n");
  EXPECT_FALSE(checkKitConfig());
  writeFile(KitDefaults::configFile, "[BaseConfig]\na=b=\n");  // three parts: fine
  EXPECT_TRUE(checkKitConfig());
  readKitConfig();
  writeKitConfig();
}

QTime g_fakeNow;
QTime fakeClock() {
  const QTime t = g_fakeNow;
  g_fakeNow = g_fakeNow.addMSecs(10);
  return t;
}

TEST(KitHelpers, WaitEndingAfterMidnightEndsAtOnce) {
  g_fakeNow = QTime(23, 59, 59, 900);
  QElapsedTimer t;
  t.start();
  waitMsWithClock(5000, fakeClock);
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_EQ(g_fakeNow, QTime(23, 59, 59, 920));  // read once for the end, once to compare

  g_fakeNow = QTime(12, 0, 0, 0);
  waitMsWithClock(100, fakeClock);  // ends when the fake clock reaches 12:00:00.100
  EXPECT_EQ(g_fakeNow, QTime(12, 0, 0, 110));
}

TEST(KitHelpers, WaitProcessesEvents) {
  bool fired = false;
  QTimer::singleShot(50, [&] { fired = true; });
  QElapsedTimer t;
  t.start();
  waitMs(300);
  EXPECT_GE(t.elapsed(), 290);
  EXPECT_TRUE(fired);
}

TEST(KitHelpers, SetSystemClockRefusesBadTexts) {
  struct Case {
    const char *y, *mo, *d, *h, *mi, *s;
  } cases[] = {
      {"2026", "13", "01", "00", "00", "00"}, {"2026", "02", "30", "00", "00", "00"},
      {"2026", "01", "01", "24", "00", "00"}, {"2026", "01", "01", "00", "60", "00"},
      {"2026", "01", "01", "00", "00", "x"},  {"2026; date", "01", "01", "00", "00", "00"},
      {"", "01", "01", "00", "00", "00"},
  };
  for (const Case& c : cases) EXPECT_FALSE(setSystemClock(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.y << c.mo << c.d;
}

TEST(KitHelpers, HklmAutoRunValue) {
  testsupport::TempMachine machine;
  ASSERT_TRUE(setHklmAutoRun("KitApp", "/opt/kit/app", true));
  std::string value;
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  ASSERT_TRUE(platform::RegistryHive::localMachine().readString(key, "KitApp", &value));
  EXPECT_EQ(value, "/opt/kit/app");
  ASSERT_TRUE(setHklmAutoRun("KitApp", "/opt/kit/app", false));
  ASSERT_TRUE(platform::RegistryHive::localMachine().readString(key, "KitApp", &value));
  EXPECT_EQ(value, "");
}

// Runs pick while action works the file dialog it opens, from inside its modal loop.
template <typename Pick>
void onFileDialog(std::function<void(QFileDialog*)> action, Pick&& pick) {
  EXPECT_TRUE(testsupport::withModal<QFileDialog>(std::move(action), pick)) << "no file dialog came";
}

TEST(KitHelpers, PickersReturnTheChoiceOrNothing) {
  testsupport::TempDir dir;
  writeFile(q(dir.path("tool.exe")), "x");
  writeFile(q(dir.path("readme.txt")), "x");

  onFileDialog(
      [&](QFileDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QString("选择文件"));
        EXPECT_EQ(QFileInfo(dlg->directory().absolutePath()), QFileInfo(q(dir.dir())));
        EXPECT_EQ(dlg->nameFilters(), QStringList{"*.exe"});
        dlg->reject();
      },
      [&] { EXPECT_EQ(pickOpenFile("*.exe", q(dir.dir())), QString()); });

  onFileDialog(
      [&](QFileDialog* dlg) {
        dlg->selectFile(q(dir.path("tool.exe")));
        QMetaObject::invokeMethod(dlg, "accept");
      },
      [&] { EXPECT_EQ(QFileInfo(pickOpenFile("*.exe", q(dir.dir()))), QFileInfo(q(dir.path("tool.exe")))); });

  onFileDialog(
      [&](QFileDialog* dlg) {
        EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
        dlg->reject();
      },
      [&] { EXPECT_TRUE(pickOpenFiles("*.exe", q(dir.dir())).isEmpty()); });

  onFileDialog(
      [&](QFileDialog* dlg) {
        EXPECT_TRUE(dlg->testOption(QFileDialog::ShowDirsOnly));
        dlg->setDirectory(q(dir.dir()));
        dlg->selectFile(q(dir.dir()));
        QMetaObject::invokeMethod(dlg, "accept");
      },
      [&] { EXPECT_EQ(pickFolderFiles({"*.txt"}), QStringList{"readme.txt"}); });

  onFileDialog([](QFileDialog* dlg) { dlg->reject(); }, [&] { EXPECT_TRUE(pickFolderFiles({"*"}).isEmpty()); });
}

TEST(KitHelpers, InstallTranslationOfMissingFileFails) {
  testsupport::TempDir dir;
  EXPECT_FALSE(installTranslation(q(dir.path("none.qm"))));
}

}  // namespace

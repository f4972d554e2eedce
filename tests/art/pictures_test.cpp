// The drawn pictures as the windows load them: every one the same pixels as Qt's own PNG writer
// makes of the same drawing (each drawing program run again with TESSALY_ART_PNG=qt), a PNG of
// its size under the resource name the windows use, packed as it was written (rcc compresses
// none of them), in the encoding that decodes fast; and the writer itself on edge cases.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QResource>
#include <QTemporaryDir>

#include <map>
#include <string>

#include "app/kit/art/pngwriter.h"

static void registerDrawnPictures() {
  Q_INIT_RESOURCE(kitart);
  Q_INIT_RESOURCE(enrollart);
  Q_INIT_RESOURCE(controlcenterart);
  Q_INIT_RESOURCE(guideart);
  Q_INIT_RESOURCE(loginart);
  Q_INIT_RESOURCE(theme);
}

namespace {

enum Program { Kit, Enroll, ControlCenter, Guide, Login };

struct DrawnPicture {
  const char* resource;  // under ":/"
  Program program;
  const char* file;  // what the program writes, under its first folder (Login: "theme/…" its second)
  int width;
  int height;
};

const DrawnPicture kPictures[] = {
    {"image/msg_info.png", Kit, "msg_info.png", 64, 64},
    {"image/msg_question.png", Kit, "msg_question.png", 64, 64},
    {"image/msg_error.png", Kit, "msg_error.png", 64, 64},
    {"image/btn_ok.png", Kit, "btn_ok.png", 32, 32},
    {"image/btn_close.png", Kit, "btn_close.png", 32, 32},
    {"kovaImages/title.fw.png", Kit, "title.fw.png", 138, 30},
    {"kovaImages/enrollBg.fw.png", Enroll, "enrollBg.fw.png", 332, 475},
    {"kovaImages/cfgFp26.fw.png", Enroll, "cfgFp26.fw.png", 26, 26},
    {"kovaImages/cfgFpOK.fw.png", Enroll, "cfgFpOK.fw.png", 26, 26},
    {"kovaImages/mainframe.fw.png", ControlCenter, "mainframe.fw.png", 1024, 668},
    {"kovaImages/leftHand.fw.png", ControlCenter, "leftHand.fw.png", 269, 300},
    {"kovaImages/rightHand.fw.png", ControlCenter, "rightHand.fw.png", 269, 300},
    {"kovaImages/fp-black.fw.png", ControlCenter, "fp-black.fw.png", 47, 47},
    {"kovaImages/fp-white.fw.png", ControlCenter, "fp-white.fw.png", 47, 47},
    {"kovaImages/cfg-balck.fw.png", ControlCenter, "cfg-balck.fw.png", 47, 48},
    {"kovaImages/cfg-white.fw.png", ControlCenter, "cfg-white.fw.png", 47, 48},
    {"kovaImages/cfgFp.fw.png", ControlCenter, "cfgFp.fw.png", 66, 36},
    {"kovaImages/app.fw.png", ControlCenter, "app.fw.png", 46, 36},
    {"kovaImages/appOK.fw.png", ControlCenter, "appOK.fw.png", 46, 36},
    {"kovaImages/win.fw.png", ControlCenter, "win.fw.png", 46, 36},
    {"kovaImages/winOK.fw.png", ControlCenter, "winOK.fw.png", 46, 36},
    {"kovaImages/add_finigerprint.png", ControlCenter, "add_finigerprint.png", 16, 16},
    {"kovaImages/delete_fingerprint.png", ControlCenter, "delete_fingerprint.png", 16, 16},
    {"kovaImages/user.fw.png", Guide, "user.fw.png", 35, 35},
    {"kovaImages/psw.fw.png", Guide, "psw.fw.png", 35, 35},
    {"kovaImages/underLogonBtn.fw.png", Login, "underLogonBtn.fw.png", 189, 110},
    {"kovaImages/checked.fw.png", Login, "theme/checked.fw.png", 16, 16},
    {"kovaImages/unchecked.fw.png", Login, "theme/unchecked.fw.png", 16, 16},
    {"qss/flatwhite/checkbox_parcial.png", Login, "theme/flatwhite/checkbox_parcial.png", 16, 16},
    {"qss/flatwhite/checkbox_checked_disable.png", Login, "theme/flatwhite/checkbox_checked_disable.png", 16, 16},
    {"qss/flatwhite/checkbox_unchecked_disable.png", Login, "theme/flatwhite/checkbox_unchecked_disable.png", 16, 16},
    {"qss/flatwhite/radiobutton_checked.png", Login, "theme/flatwhite/radiobutton_checked.png", 16, 16},
    {"qss/flatwhite/radiobutton_unchecked.png", Login, "theme/flatwhite/radiobutton_unchecked.png", 16, 16},
    {"qss/flatwhite/radiobutton_checked_disable.png", Login, "theme/flatwhite/radiobutton_checked_disable.png", 16, 16},
    {"qss/flatwhite/radiobutton_unchecked_disable.png", Login, "theme/flatwhite/radiobutton_unchecked_disable.png", 16,
     16},
    {"qss/flatwhite/add_top.png", Login, "theme/flatwhite/add_top.png", 10, 10},
    {"qss/flatwhite/add_bottom.png", Login, "theme/flatwhite/add_bottom.png", 10, 10},
    {"qss/flatwhite/add_left.png", Login, "theme/flatwhite/add_left.png", 10, 10},
    {"qss/flatwhite/add_right.png", Login, "theme/flatwhite/add_right.png", 10, 10},
    {"qss/flatwhite/branch_close.png", Login, "theme/flatwhite/branch_close.png", 10, 10},
    {"qss/flatwhite/branch_open.png", Login, "theme/flatwhite/branch_open.png", 10, 10},
    {"qss/flatwhite/calendar_prevmonth.png", Login, "theme/flatwhite/calendar_prevmonth.png", 16, 16},
    {"qss/flatwhite/calendar_nextmonth.png", Login, "theme/flatwhite/calendar_nextmonth.png", 16, 16},
};

QString resourcePath(const DrawnPicture& picture) { return QStringLiteral(":/") + QString::fromUtf8(picture.resource); }

// What the windows get: the picture through the pixmap, as the style sheet loads it.
QImage asLoaded(const QString& path) {
  QPixmapCache::clear();
  return QPixmap(path).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decoded(const QByteArray& png) {
  return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The first pixel where two pictures differ, for the failure message.
std::string firstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) {
    return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " against " +
           std::to_string(b.width()) + "x" + std::to_string(b.height());
  }
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.pixel(x, y)) +
               " against " + std::to_string(b.pixel(x, y));
      }
    }
  }
  return "none";
}

// Runs every drawing program again with Qt's own writer into a folder of its own.
class DrawnPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerDrawnPictures(); }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const std::map<Program, QStringList> commands = {
        {Kit, {QStringLiteral(TESSALY_KIT_ART_PROGRAM), folder(Kit)}},
        {Enroll, {QStringLiteral(TESSALY_ENROLL_ART_PROGRAM), folder(Enroll)}},
        {ControlCenter, {QStringLiteral(TESSALY_CONTROLCENTER_ART_PROGRAM), folder(ControlCenter)}},
        {Guide, {QStringLiteral(TESSALY_GUIDE_ART_PROGRAM), folder(Guide)}},
        {Login, {QStringLiteral(TESSALY_LOGIN_ART_PROGRAM), folder(Login), folder(Login) + "/theme"}},
    };
    for (const auto& command : commands) {
      QStringList args = command.second;
      const QString program = args.takeFirst();
      // The kit draws its marks with the icon font the build hands it.
      if (command.first == Kit && !QStringLiteral(TESSALY_KIT_ICON_FONT).isEmpty())
        args << QStringLiteral(TESSALY_KIT_ICON_FONT);
      QProcess process;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("TESSALY_ART_PNG"), QStringLiteral("qt"));
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      process.setProcessEnvironment(env);
      process.start(program, args);
      ASSERT_TRUE(process.waitForFinished(60000)) << program.toStdString();
      ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
      ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    }
  }

  QString folder(Program program) const { return dir_.filePath(QString::number(program)); }
  QString drawnFile(const DrawnPicture& picture) const {
    return folder(picture.program) + QLatin1Char('/') + QString::fromUtf8(picture.file);
  }

  QTemporaryDir dir_;
};

TEST_F(DrawnPictures, EachIsThePixelsQtsWriterMadeOfTheSameDrawing) {
  for (const DrawnPicture& picture : kPictures) {
    SCOPED_TRACE(picture.resource);
    QFile reference(drawnFile(picture));
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    const QByteArray qtPng = reference.readAll();
    // The reference really is Qt's writer's: 8-bit RGBA (colour type 6).
    ASSERT_GT(qtPng.size(), 25);
    EXPECT_EQ(qtPng.at(25), '\x06');
    // The values as written (unpremultiplied), and what the windows paint from.
    const QImage written = QImage::fromData(qtPng, "PNG").convertToFormat(QImage::Format_ARGB32);
    const QImage read = QImage(resourcePath(picture)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(read.isNull());
    EXPECT_TRUE(read == written) << "first difference as written: " << firstDifference(read, written);
    const QImage loaded = asLoaded(resourcePath(picture));
    EXPECT_TRUE(loaded == decoded(qtPng)) << "first difference as loaded: " << firstDifference(loaded, decoded(qtPng));
  }
}

TEST_F(DrawnPictures, EachIsAPngOfItsSizeUnderItsNamePackedAsWritten) {
  for (const DrawnPicture& picture : kPictures) {
    SCOPED_TRACE(picture.resource);
    const QString path = resourcePath(picture);
    QResource resource(path);
    ASSERT_TRUE(resource.isValid());
    EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
    const QByteArray bytes(reinterpret_cast<const char*>(resource.data()), static_cast<int>(resource.size()));
    ASSERT_GT(bytes.size(), 25);
    EXPECT_EQ(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(picture.width, picture.height));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(picture.width, picture.height));
    // Written in the fast encoding: what the drawing program writes now, byte for byte.
    EXPECT_EQ(bytes, art::drawnPng(image.convertToFormat(QImage::Format_ARGB32)));
  }
}

// A picture of n colours (n > 0), some with alpha, spread over w x h pixels.
QImage withColours(int n, int w = 40, int h = 30) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int i = 0; i < w * h; ++i) {
    const int c = i % n;
    img.setPixel(i % w, i / w, qRgba(c & 0xFF, (c * 7) & 0xFF, c >> 8, c % 3 == 0 ? 255 : (c * 13) & 0xFF));
  }
  return img;
}

int colourType(const QByteArray& png) { return png.size() > 25 ? static_cast<uint8_t>(png.at(25)) : -1; }

TEST(FastPng, KeepsEveryPixelInBothColourTypesAtEveryLevel) {
  struct Case {
    int colours;
    int type;
  };
  // Up to 256 colours go into the palette; one more and the picture is written as RGBA.
  const Case cases[] = {{1, 3}, {2, 3}, {200, 3}, {256, 3}, {257, 6}, {1200, 6}};
  for (const Case& c : cases) {
    for (int level : {0, 1, 9}) {
      SCOPED_TRACE(std::to_string(c.colours) + " colours, level " + std::to_string(level));
      const QImage img = withColours(c.colours);
      const QByteArray png = art::fastPng(img, level);
      EXPECT_EQ(colourType(png), c.type);
      const QImage back = decoded(png);
      const QImage expected = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      EXPECT_TRUE(back == expected) << firstDifference(back, expected);
    }
  }
}

TEST(FastPng, TakesPremultipliedPicturesAsQtsWriterDoes) {
  // A drawing's own format: the writer must unpremultiply exactly as Qt's writer does.
  QImage img(17, 9, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(7);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int a = static_cast<int>(random.bounded(256));
      img.setPixel(x, y, qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256), a)));
    }
  QByteArray qtPng;
  QBuffer buffer(&qtPng);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(img.save(&buffer, "PNG"));
  for (art::PngColour colour : {art::PngColour::Auto, art::PngColour::Rgba}) {
    const QImage ours = decoded(art::fastPng(img, 0, colour));
    const QImage qts = decoded(qtPng);
    EXPECT_TRUE(ours == qts) << firstDifference(ours, qts);
  }
}

TEST(FastPng, LeavesEveryRowUnfiltered) {
  for (int colours : {5, 300}) {
    SCOPED_TRACE(colours);
    const QImage img = withColours(colours, 13, 31);
    const QByteArray png = art::fastPng(img, 6);
    ASSERT_EQ(colourType(png), colours <= 256 ? 3 : 6);
    // The image data chunk follows the header (and the palette chunks): find it by its type.
    const int at = png.indexOf("IDAT");
    ASSERT_GT(at, 4);
    const int length = (static_cast<uint8_t>(png[at - 4]) << 24) | (static_cast<uint8_t>(png[at - 3]) << 16) |
                       (static_cast<uint8_t>(png[at - 2]) << 8) | static_cast<uint8_t>(png[at - 1]);
    const int stride = 1 + img.width() * (colours <= 256 ? 1 : 4);
    QByteArray sized;
    art::pngdetail::putU32(sized, static_cast<uint32_t>(stride * img.height()));
    const QByteArray raw = qUncompress(sized + png.mid(at + 4, length));
    ASSERT_EQ(raw.size(), stride * img.height());
    for (int y = 0; y < img.height(); ++y) EXPECT_EQ(raw.at(y * stride), '\0') << "row " << y;
  }
}

TEST(FastPng, WritesChecksumsThatLibpngAccepts) {
  // libpng refuses a critical chunk whose checksum is wrong: every chunk's must be right, and one
  // changed bit in the header's must be caught.
  for (int colours : {20, 300}) {
    QByteArray png = art::fastPng(withColours(colours), 0);
    EXPECT_FALSE(QImage::fromData(png, "PNG").isNull());
    // The header chunk: length and type (8 bytes) after the signature, 13 bytes of data, its checksum.
    png[8 + 8 + 13] = static_cast<char>(png[8 + 8 + 13] ^ 0x01);
    EXPECT_TRUE(QImage::fromData(png, "PNG").isNull());
  }
}

TEST(FastPng, ReportsWhatItCannotWrite) {
  // A drawing program then fails the build instead of packing a broken picture.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(art::saveDrawnPng(QImage(), dir.filePath(QStringLiteral("null.png"))));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("null.png"))));
  EXPECT_FALSE(art::saveDrawnPng(withColours(3), dir.filePath(QStringLiteral("missing/folder/a.png"))));
  EXPECT_TRUE(art::saveDrawnPng(withColours(3), dir.filePath(QStringLiteral("a.png"))));
  EXPECT_EQ(QImage(dir.filePath(QStringLiteral("a.png"))).size(), QSize(40, 30));
}

}  // namespace
